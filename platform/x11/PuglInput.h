#pragma once
// pugl's input events in the graphics layer's terms.

#include <cstdint>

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
// The index of the offered clipboard type that holds text, UTF-8 first; UINT32_MAX for none.
uint32_t PlainTextClipboardType(const PuglView* view);
