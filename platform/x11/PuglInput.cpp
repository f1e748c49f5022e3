/*
 * Translates pugl's input for the panels. A keystroke can come as a key event and as a text event:
 * KeyPressFor takes named keys and shortcuts, TextKeyFor takes printable characters, and both fill
 * the same IKeyPress. PastedTextFor is called for both clipboard events of a paste and yields text
 * only at the second.
 */
#include "PuglInput.h"

#include <strings.h>

#include <cstring>

// With pressed false only the modifiers are filled in. Button 0 with Shift held gives L and S;
// button 2 sets neither L nor R.
IMouseMod MouseModFor(PuglMods mods, uint32_t button, bool pressed)
{
    IMouseMod m;
    m.S = (mods & PUGL_MOD_SHIFT) != 0;
    m.C = (mods & PUGL_MOD_CTRL) != 0;
    m.A = (mods & PUGL_MOD_ALT) != 0;
    // pugl numbers buttons from 0: left, right, middle.
    if (pressed) {
        m.L = button == 0;
        m.R = button == 1;
    }
    return m;
}

namespace {
// Writes one to four bytes and a terminating zero, so out needs room for five. For example, 0xE9
// takes the second branch and becomes C3 A9, and 0x20AC takes the third and becomes E2 82 AC.
void encodeUtf8(uint32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        out[1] = 0;
    } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        out[2] = 0;
    } else if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        out[3] = 0;
    } else {
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        out[4] = 0;
    }
}
}  // namespace

// The result carries both forms of a shortcut: Ctrl with 'a' gives VK 'A' and the text "a". When
// it returns false, out has been reset and may hold modifiers, so it isn't a key to use.
bool KeyPressFor(const PuglKeyEvent& key, IKeyPress& out)
{
    out = IKeyPress();
    out.S = (key.state & PUGL_MOD_SHIFT) != 0;
    out.C = (key.state & PUGL_MOD_CTRL) != 0;
    out.A = (key.state & PUGL_MOD_ALT) != 0;
    switch (key.key) {
    case PUGL_KEY_BACKSPACE: out.VK = kVK_BACK; return true;
    case '\t': out.VK = kVK_TAB; return true;
    case '\r':
    case '\n': out.VK = kVK_RETURN; return true;
    case PUGL_KEY_ESCAPE: out.VK = kVK_ESCAPE; return true;
    case PUGL_KEY_DELETE: out.VK = kVK_DELETE; return true;
    case PUGL_KEY_LEFT: out.VK = kVK_LEFT; return true;
    case PUGL_KEY_RIGHT: out.VK = kVK_RIGHT; return true;
    case PUGL_KEY_UP: out.VK = kVK_UP; return true;
    case PUGL_KEY_DOWN: out.VK = kVK_DOWN; return true;
    case PUGL_KEY_HOME: out.VK = kVK_HOME; return true;
    case PUGL_KEY_END: out.VK = kVK_END; return true;
    default: break;
    }
    // Both range tests must come after the switch: the arrow keys lie in the first range, and
    // Backspace and Escape lie below 0x20.
    if (key.key >= 0xE000 && key.key < 0xF900) return false;  // function and modifier keys
    if (key.key < 0x20) return false;
    // Typed characters arrive as text events, shifted and composed; only shortcuts come here.
    if (!out.C && !out.A) return false;
    if (key.key == ' ') out.VK = kVK_SPACE;
    encodeUtf8(key.key, out.utf8);
    // Letters and digits carry their upper-case character as the virtual key, as desktops do.
    if (key.key < 0x80) {
        const char c = static_cast<char>(key.key);
        if (c >= 'a' && c <= 'z')
            out.VK = c - 'a' + 'A';
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out.VK = c;
    }
    return true;
}

bool TextKeyFor(const PuglTextEvent& text, IKeyPress& out)
{
    out = IKeyPress();
    if (text.character < 0x20 || text.character == 0x7F) return false;
    out.S = (text.state & PUGL_MOD_SHIFT) != 0;
    // Cut to leave a byte for the terminator.
    const size_t n = strnlen(text.string, sizeof(out.utf8) - 1);
    std::memcpy(out.utf8, text.string, n);
    out.utf8[n] = '\0';
    if (text.character == ' ') out.VK = kVK_SPACE;
    // Only VK is raised to upper case; utf8 keeps the character as typed, so 'q' gives VK 'Q' and
    // the text "q".
    if (text.character >= 'a' && text.character <= 'z')
        out.VK = static_cast<int>(text.character - 'a' + 'A');
    else if ((text.character >= 'A' && text.character <= 'Z') || (text.character >= '0' && text.character <= '9'))
        out.VK = static_cast<int>(text.character);
    return true;
}

PuglCursor PuglCursorFor(ECursor cursor)
{
    switch (cursor) {
    case ECursor::IBEAM: return PUGL_CURSOR_CARET;
    case ECursor::CROSS: return PUGL_CURSOR_CROSSHAIR;
    case ECursor::HAND: return PUGL_CURSOR_HAND;
    case ECursor::INO: return PUGL_CURSOR_NO;
    case ECursor::SIZEWE: return PUGL_CURSOR_LEFT_RIGHT;
    case ECursor::SIZENS: return PUGL_CURSOR_UP_DOWN;
    case ECursor::SIZENWSE: return PUGL_CURSOR_DIAGONAL;
    case ECursor::SIZENESW: return PUGL_CURSOR_ANTI_DIAGONAL;
    default: return PUGL_CURSOR_ARROW;
    }
}

namespace {
// Returns an index into the offered types, or UINT32_MAX when none fits. With text/html,
// text/plain and text/plain;charset=utf-8 on offer it returns 2; without the last it returns 1.
uint32_t plainTextClipboardType(const PuglView* view)
{
    uint32_t plain = UINT32_MAX;
    for (uint32_t i = 0; i < puglGetNumClipboardTypes(view); ++i) {
        const char* type = puglGetClipboardType(view, i);
        if (!type) continue;
        if (strcasecmp(type, "text/plain;charset=utf-8") == 0) return i;
        if (plain == UINT32_MAX && std::strcmp(type, "text/plain") == 0) plain = i;
    }
    return plain;
}
}  // namespace

bool PastedTextFor(PuglView* view, const PuglEvent& event, std::string& text)
{
    if (event.type == PUGL_DATA_OFFER) {
        const uint32_t type = plainTextClipboardType(view);
        // Without an accepted type no data follows, and the paste ends with no text.
        if (type != UINT32_MAX) puglAcceptOffer(view, &event.offer, type);
        return false;
    }
    if (event.type != PUGL_DATA) return false;
    size_t length = 0;
    const void* data = puglGetClipboard(view, event.data.typeIndex, &length);
    if (!data || !length) return false;
    // The length comes from pugl, so the data needs no terminating zero.
    text.assign(static_cast<const char*>(data), length);
    return true;
}
