#pragma once
// Hands a web address to the desktop's browser.

// True when url is an http or https address without blanks or control characters.
bool IsWebAddress(const char* url);
// Starts xdg-open with the address as its one argument (no shell) and does not wait for it;
// false when the address is not a web address or the program could not be started.
bool OpenWebAddress(const char* url);
