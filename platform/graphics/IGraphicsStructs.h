#pragma once
// Plain value types of the graphics layer: colours, rectangles, mouse and key state, blends,
// text styles, cursors.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Colour with 8-bit channels, given alpha first.
struct IColor {
    int A = 255, R = 0, G = 0, B = 0;

    constexpr IColor() = default;
    constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
    bool operator==(const IColor&) const = default;
    bool IsTransparent() const { return A <= 0; }
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
inline constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);
inline constexpr IColor COLOR_YELLOW(255, 255, 255, 0);

// Rectangle (left, top, right, bottom); a point is inside when L <= x < R and T <= y < B.
struct IRECT {
    float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

    constexpr IRECT() = default;
    constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
    static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

    bool operator==(const IRECT&) const = default;
    float W() const { return R - L; }
    float H() const { return B - T; }
    float MW() const { return 0.5f * (L + R); }
    float MH() const { return 0.5f * (T + B); }
    bool Empty() const { return !(R > L && B > T); }
    bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
    bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }
    IRECT Union(const IRECT& o) const
    {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
    }
    IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
    IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
    IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
    IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
    // A rectangle of the given size at the top-left corner, or centred in this one.
    IRECT GetFromTLHC(float w, float h) const { return IRECT(L, T, L + w, T + h); }
    IRECT GetCentredInside(float w, float h) const
    {
        const float l = MW() - 0.5f * w, t = MH() - 0.5f * h;
        return IRECT(l, t, l + w, t + h);
    }
};

// Buttons and modifiers of a mouse event.
struct IMouseMod {
    bool L = false, R = false, S = false, C = false, A = false;

    constexpr IMouseMod() = default;
    constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
        : L(l)
        , R(r)
        , S(s)
        , C(c)
        , A(a)
    {
    }
};

// Virtual key codes (the common numbering of desktop platforms).
enum EVirtualKey {
    kVK_NONE = 0,
    kVK_BACK = 0x08,
    kVK_TAB = 0x09,
    kVK_RETURN = 0x0D,
    kVK_ESCAPE = 0x1B,
    kVK_SPACE = 0x20,
    kVK_END = 0x23,
    kVK_HOME = 0x24,
    kVK_LEFT = 0x25,
    kVK_UP = 0x26,
    kVK_RIGHT = 0x27,
    kVK_DOWN = 0x28,
    kVK_DELETE = 0x2E,
};

// A key event: the text it types (UTF-8, empty for keys that type nothing), its virtual key
// and the modifiers.
struct IKeyPress {
    char utf8[5] = {0, 0, 0, 0, 0};
    int VK = kVK_NONE;
    bool S = false, C = false, A = false;

    IKeyPress() = default;
    IKeyPress(const char* text, int vk, bool s = false, bool c = false, bool a = false) : VK(vk), S(s), C(c), A(a)
    {
        if (text) std::strncpy(utf8, text, sizeof(utf8) - 1);
    }
};

enum class EBlend { Default, Clear, SrcOver, SrcIn, SrcOut, SrcAtop, DstOver, DstIn, DstOut, DstAtop, Add, XOR };

// How a drawing is combined with what lies beneath it; a null blend is "default, opaque".
struct IBlend {
    EBlend mMethod = EBlend::Default;
    float mWeight = 1.f;

    constexpr IBlend() = default;
    constexpr IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

inline float BlendWeight(const IBlend* blend)
{
    return blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f;
}

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };
enum class EDirection { Vertical, Horizontal };

inline constexpr float DEFAULT_TEXT_SIZE = 14.f;
inline constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
inline constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

// A text style. A font identifier that names no loaded font draws in the first loaded one.
struct IText {
    float mSize = DEFAULT_TEXT_SIZE;
    IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
    std::string mFont;
    EAlign mAlign = EAlign::Center;
    EVAlign mVAlign = EVAlign::Middle;
    float mAngle = 0.f;
    IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
    IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

    IText() = default;
    IText(float size, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* fontID = nullptr,
          EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
          const IColor& teBGColor = DEFAULT_TEXTENTRY_BGCOLOR, const IColor& teFGColor = DEFAULT_TEXTENTRY_FGCOLOR)
        : mSize(size)
        , mFGColor(color)
        , mFont(fontID ? fontID : "")
        , mAlign(align)
        , mVAlign(valign)
        , mAngle(angle)
        , mTextEntryBGColor(teBGColor)
        , mTextEntryFGColor(teFGColor)
    {
    }
};

// Mouse cursor shapes; the numbers are fixed.
enum class ECursor {
    ARROW = 0,
    IBEAM,
    WAIT,
    CROSS,
    UPARROW,
    SIZENWSE,
    SIZENESW,
    SIZEWE,
    SIZENS,
    SIZEALL,
    INO,
    HAND,
    APPSTARTING,
    HELP,
};

enum class EFileAction { Open = 0, Save = 1 };

// How the corner resizer changes the window: by scale (the design size stays) or by size.
enum class EUIResizerMode { Scale = 0, Size = 1 };

// Parameter index and value index meaning "none" / "all".
inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;
inline constexpr int kNoTag = -1;
