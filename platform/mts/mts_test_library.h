#pragma once

// For tests: the library that later registrations connect through. The plug-in itself only
// ever opens the masters' installed library.

// Opens the library at `path` (null: none, so clients answer 12-TET) for the clients that
// register from now on; clients registered before keep theirs. No library is ever closed.
// False when `path` could not be opened; the previous choice then stays. Main thread.
bool MTS_TestUseLibrary(const char* path);
