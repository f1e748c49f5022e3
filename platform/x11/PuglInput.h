#pragma once
// pugl's input events in the graphics layer's terms.

#include <cstdint>
#include <string>

#include "IGraphicsStructs.h"
#include "Pugl.h"

// Buttons held and modifiers; button is the one just pressed or released (0: none).
IMouseMod MouseModFor(PuglMods mods, uint32_t button, bool pressed);
// Virtual key of a key press that types no text (arrows, Enter, Escape, shortcuts with
// Ctrl or Alt); false for keys that type text (they follow as text events) and for modifiers.
bool KeyPressFor(const PuglKeyEvent& key, IKeyPress& out);
// A typed character; false for control characters.
bool TextKeyFor(const PuglTextEvent& text, IKeyPress& out);
PuglCursor PuglCursorFor(ECursor cursor);

// The X type under which text goes on the clipboard (pugl offers it back as "text/plain").
inline constexpr const char* kClipboardTextType = "UTF8_STRING";
// Serves the clipboard's events of a paste: accepts an offer that holds text (UTF-8 first),
// and gives the text once it arrives (true).
bool PastedTextFor(PuglView* view, const PuglEvent& event, std::string& text);
