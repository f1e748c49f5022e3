// The images of the controls, each frame drawn at its design size.

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "artwork.h"

namespace artwork {

namespace {

using namespace palette;
using Layout::Image;

// Paints each control picture as a vertical strip of frames on a new transparent surface.
// drawImage finds the drawer by the identity of the Layout image it is given and hands back the
// finished surface, which the caller must destroy. The drawers place frame f at f times the frame
// height and work in frame-local coordinates inside a cairo save and restore, or add that offset
// themselves. Keys, sliding switches and lamps share small helpers, so changing one of those
// alters several pictures. Colour choices and frame order carry meaning, because the code that
// composes the panel picks a frame by its number.
constexpr double kPi = 3.14159265358979323846;

Colour groupColours[8] = {rgb(0x4f8fe0), rgb(0x2fb6c4), rgb(0x5fbf5c), rgb(0xe3b43a),
                          rgb(0xe8823a), rgb(0xe0544c), rgb(0xd1508f), rgb(0x9b72d8)};

// A push-button cap: at rest raised, pressed lower and darker, lit brighter.
enum class KeyState { Rest, Pressed, Lit };

// Draws one cap into the box from 0,0 to w,h, so the caller has to translate to the frame first.
// Layers go from back to front, and the pressed state returns early because it has neither a front
// edge nor a highlight.
void drawKey(cairo_t* cr, double w, double h, const Colour& base, KeyState state)
{
    // This dark shape fills the box from y = 1 down and stays visible around the smaller cap as
    // its surround.
    fillRounded(cr, 0, 1, w, h - 1, 6, rgb(0x000000, 0.55));
    if (state == KeyState::Pressed) {
        // The pressed cap begins at y = 4 instead of 2 and ends at h - 1, which makes it look
        // sunk.
        fillRoundedGradient(cr, 2, 4, w - 4, h - 5, 5, base.scaled(0.62), base.scaled(0.5));
        strokeRounded(cr, 2.5, 4.5, w - 5, h - 6, 5, 1, base.scaled(0.35));
        return;
    }
    const bool lit = state == KeyState::Lit;
    // Lit colours move towards white instead of being multiplied, so dark channels brighten too: a
    // channel of 0.4 becomes 0.67 at the top and 0.49 at the bottom, against 0.43 and 0.33 at
    // rest.
    const Colour top = lit ? base.mixed(rgb(0xffffff), 0.45) : base.scaled(1.08);
    const Colour bottom = lit ? base.mixed(rgb(0xffffff), 0.15) : base.scaled(0.82);
    fillRoundedGradient(cr, 2, 2, w - 4, h - 6, 5, top, bottom);
    // The front edge of the cap.
    fillRounded(cr, 2, h - 8, w - 4, 6, 3, base.scaled(lit ? 0.8 : 0.62));
    // Painting the top face again, now ending at h - 6, hides the upper 2 units of the front edge
    // and leaves a strip 4 units high. Drawn before the edge, it would leave the edge's rounded
    // top showing.
    fillRoundedGradient(cr, 2, 2, w - 4, h - 8, 5, top, bottom);
    strokeRounded(cr, 2.5, 2.5, w - 5, h - 5, 5, 1, base.scaled(0.45));
    cairo_set_line_width(cr, 1.5);
    setColour(cr, rgb(0xffffff, lit ? 0.6 : 0.35));
    // The highlight stops 7 units short of both sides to keep clear of the rounded corners.
    cairo_move_to(cr, 7, 3.8);
    cairo_line_to(cr, w - 7, 3.8);
    cairo_stroke(cr);
}

// Makes two frames, the first at rest. secondLit decides whether the second shows the key lit in
// its raised position or pushed down.
void drawKeyImage(cairo_t* cr, const Image& image, const Colour& base, bool secondLit)
{
    for (int f = 0; f < 2; ++f) {
        // Saving and restoring around each frame keeps the translations from adding up.
        cairo_save(cr);
        cairo_translate(cr, 0, f * image.frameHeight);
        drawKey(cr, image.width, image.frameHeight, base,
                f == 0 ? KeyState::Rest : (secondLit ? KeyState::Lit : KeyState::Pressed));
        cairo_restore(cr);
    }
}

void drawMenu(cairo_t* cr, const Image& image)
{
    for (int f = 0; f < 2; ++f) {
        cairo_save(cr);
        cairo_translate(cr, 0, f * image.frameHeight);
        drawKey(cr, image.width, image.frameHeight, rgb(0x55575f), f == 0 ? KeyState::Rest : KeyState::Pressed);
        // The legend travels 2.5 units down with the cap when it is pressed, and is dimmed to
        // match.
        const double dy = f == 0 ? -1 : 1.5;
        const Colour ink = f == 0 ? kLegend : kLegend.scaled(0.75);
        // The icon and the word, centred together on the cap.
        const double icon = 16, gap = 7;
        // The measurement must use the same face, size and tracking as the text call below, or
        // icon and word drift off centre.
        const double left = (image.width - icon - gap - textWidth(cr, Face::Medium, 18, "MENU", 1)) / 2;
        // Three bars with a pitch of 6; at rest their tops lie at 12, 18 and 24.
        for (int i = 0; i < 3; ++i) fillRounded(cr, left, 13 + dy + i * 6, icon, 2.5, 1, ink);
        text(cr, Face::Medium, 18, left + icon + gap, image.frameHeight / 2.0 - 1 + dy, Align::Left, "MENU", ink, 1);
        cairo_restore(cr);
    }
}

// Draws a lamp in three layers: an optional halo reaching 1.8 r, a dark rim of radius r, and a
// shaded dome of 0.82 r. For r = 6 the rim shows about 1.1 units wide.
void glowDisc(cairo_t* cr, double cx, double cy, double r, const Colour& c, bool lit)
{
    if (lit) {
        // The halo is painted first, so the rim and dome cover its strong centre and mainly the
        // fading ring outside r remains.
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.4, cx, cy, r * 1.8);
        cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1, c.r, c.g, c.b, 0);
        cairo_arc(cr, cx, cy, r * 1.8, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        // The context holds its own reference to the source pattern, so ours can be released here.
        cairo_pattern_destroy(glow);
    }
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    setColour(cr, rgb(0x000000, 0.7));
    cairo_fill(cr);
    const Colour core = lit ? c : c.scaled(0.28);
    // The inner circle sits up and to the left of the centre, which puts the bright spot there as
    // if lit from that side.
    cairo_pattern_t* dome = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r * 0.9);
    const Colour hi = lit ? core.mixed(rgb(0xffffff), 0.7) : core.mixed(rgb(0xffffff), 0.15);
    cairo_pattern_add_color_stop_rgba(dome, 0, hi.r, hi.g, hi.b, 1);
    cairo_pattern_add_color_stop_rgba(dome, 1, core.r, core.g, core.b, 1);
    cairo_arc(cr, cx, cy, r * 0.82, 0, 2 * kPi);
    cairo_set_source(cr, dome);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
}

// A recessed slot with a sliding knob, left for the first value and right for the second;
// an LED in the knob lights with the second when given.
void drawSlideSwitch(cairo_t* cr, const Image& image, bool withLed)
{
    const double w = image.width, h = image.frameHeight;
    for (int f = 0; f < 2; ++f) {
        cairo_save(cr);
        cairo_translate(cr, 0, f * h);
        fillRounded(cr, 2, 7, w - 4, h - 14, 6, rgb(0x0b0b0d));
        strokeRounded(cr, 2.5, 7.5, w - 5, h - 15, 6, 1, rgb(0x505158));
        // The knob takes almost half the width and keeps 3 units from either end: for w = 60 it is
        // 28 wide and starts at 3 or at 29.
        const double kw = w / 2 - 2, kx = f == 0 ? 3 : w - 3 - kw;
        fillRounded(cr, kx, 3, kw, h - 6, 4, rgb(0x000000, 0.5));
        fillRoundedGradient(cr, kx, 2, kw, h - 7, 4, rgb(0xd6d2c6), rgb(0x8f8b82));
        strokeRounded(cr, kx + 0.5, 2.5, kw - 1, h - 8, 4, 1, rgb(0x3a3a3e));
        if (withLed) {
            glowDisc(cr, kx + kw / 2, h / 2 - 1, 6, kLedAmber, f == 1);
        } else {
            cairo_set_line_width(cr, 1.2);
            for (int i = 0; i < 3; ++i) {
                // Three grip lines, 6 units apart, centred on the knob and moving with it.
                const double gx = kx + kw / 2 + (i - 1) * 6;
                setColour(cr, rgb(0x4a4944, 0.8));
                cairo_move_to(cr, gx, 9);
                cairo_line_to(cr, gx, h - 12);
                cairo_stroke(cr);
            }
        }
        cairo_restore(cr);
    }
}

void drawRecord(cairo_t* cr, const Image& image)
{
    const double w = image.width, h = image.frameHeight;
    for (int f = 0; f < 2; ++f) {
        cairo_save(cr);
        cairo_translate(cr, 0, f * h);
        drawKey(cr, w, h, rgb(0x4c4d54), f == 0 ? KeyState::Rest : KeyState::Pressed);
        // The lamp drops 2 units with the pressed cap, from 1.5 above the middle to 0.5 below it,
        // and is lit in that second frame.
        glowDisc(cr, w / 2, h / 2 - (f == 0 ? 1.5 : -0.5), 7, kLedRed, f == 1);
        cairo_restore(cr);
    }
}

// Has just the lit state: leftSection in the panel prints the dark lamp, and this picture is laid
// over it. The halo is wider than the picture, so the surface edge cuts it off.
void drawLed(cairo_t* cr, const Image& image)
{
    glowDisc(cr, image.width / 2.0, image.frameHeight / 2.0, image.width / 2.0 - 1.5, kLedRed, true);
}

// Both rows appear in both frames, and frame f lights row f. There is no translation here, since
// cy already includes the frame offset.
void drawLearn(cairo_t* cr, const Image& image)
{
    const double h = image.frameHeight;
    const char* rows[2] = {"LEARN", "UNLEARN"};
    for (int f = 0; f < 2; ++f)
        for (int row = 0; row < 2; ++row) {
            const bool on = row == f;
            // Rows are centred at one quarter and three quarters of a frame: with h = 60 they lie
            // at 15 and 45, and in the second frame at 75 and 105.
            const double cy = f * h + h / 4 + row * h / 2;
            glowDisc(cr, 30, cy, 5.5, kLedRed, on);
            text(cr, Face::Medium, 18, 44, cy, Align::Left, rows[row], on ? kLegend : kLegendDim.scaled(0.7), 1);
        }
}

// Needs at least two frames, because the pointer angle divides by frames - 1; 31 frames would give
// steps of 10 degrees. The centre comes from the width on both axes, so the frame is taken to be
// square. Major ticks with their round ends reach a radius of 62.5, which fits a width of 125 or
// more.
void drawKnob(cairo_t* cr, const Image& image)
{
    const double size = image.width, c = size / 2;
    for (int f = 0; f < image.frames; ++f) {
        cairo_save(cr);
        cairo_translate(cr, 0, f * image.frameHeight);
        // Scale: eleven ticks over the knob's 300 degrees.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int t = 0; t <= 10; ++t) {
            // Angles count clockwise from straight up, hence sine for x and minus cosine for y.
            // Tick 0 is at -150 degrees, tick 5 at the top and tick 10 at +150.
            const double a = (-150 + 30 * t) * kPi / 180;
            const double r0 = t % 5 == 0 ? 53 : 55, r1 = 61;
            cairo_set_line_width(cr, t % 5 == 0 ? 3 : 2);
            setColour(cr, t % 5 == 0 ? kLegend : kLegendDim);
            cairo_move_to(cr, c + r0 * std::sin(a), c - r0 * std::cos(a));
            cairo_line_to(cr, c + r1 * std::sin(a), c - r1 * std::cos(a));
            cairo_stroke(cr);
        }
        // Skirt and knurled body.
        cairo_arc(cr, c, c + 2, 48, 0, 2 * kPi);
        // The dark disc lies 2 units low and is slightly larger than the body, so it shows as a
        // shadow beneath it.
        setColour(cr, rgb(0x000000, 0.6));
        cairo_fill(cr);
        cairo_pattern_t* body = cairo_pattern_create_linear(0, c - 46, 0, c + 46);
        cairo_pattern_add_color_stop_rgb(body, 0, 0.33, 0.34, 0.37);
        cairo_pattern_add_color_stop_rgb(body, 1, 0.1, 0.1, 0.11);
        cairo_arc(cr, c, c, 46, 0, 2 * kPi);
        cairo_set_source(cr, body);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        cairo_set_line_width(cr, 1.2);
        // Forty-eight grooves, one each 7.5 degrees, between the cap's radius of 37 and the body's
        // edge at 46.
        for (int k = 0; k < 48; ++k) {
            const double a = k * 2 * kPi / 48;
            setColour(cr, rgb(0x000000, 0.45));
            cairo_move_to(cr, c + 40 * std::sin(a), c - 40 * std::cos(a));
            cairo_line_to(cr, c + 45.5 * std::sin(a), c - 45.5 * std::cos(a));
            cairo_stroke(cr);
        }
        // Cap.
        cairo_pattern_t* cap = cairo_pattern_create_radial(c - 10, c - 14, 4, c, c, 38);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.42, 0.43, 0.46);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.17, 0.17, 0.19);
        cairo_arc(cr, c, c, 37, 0, 2 * kPi);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        cairo_arc(cr, c, c, 37, 0, 2 * kPi);
        setColour(cr, rgb(0x000000, 0.5));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // Pointer, evenly through 300 degrees over the frames.
        const double a = (-150 + 300.0 * f / (image.frames - 1)) * kPi / 180;
        cairo_set_line_width(cr, 5);
        setColour(cr, kLegend);
        // The pointer ends at radius 42, past the cap's edge, so it must be drawn after both body
        // and cap.
        cairo_move_to(cr, c + 12 * std::sin(a), c - 12 * std::cos(a));
        cairo_line_to(cr, c + 42 * std::sin(a), c - 42 * std::cos(a));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// A fader cap drawn for a vertical track; the horizontal one is the same cap turned.
void drawFaderCap(cairo_t* cr, double w, double h)
{
    fillRounded(cr, 0, 1, w, h - 1, 4, rgb(0x000000, 0.6));
    fillRoundedGradient(cr, 1, 0, w - 2, h - 2, 4, rgb(0x6a6b72), rgb(0x2a2b30));
    strokeRounded(cr, 1.5, 0.5, w - 3, h - 3, 4, 1, rgb(0x111114));
    cairo_set_line_width(cr, 1);
    for (int i = -2; i <= 2; ++i) {
        // The middle position is left free for the bright index line drawn after the loop; the
        // grooves lie 5 and 10 units to either side of it.
        if (i == 0) continue;
        const double y = h / 2 - 1 + i * 5;
        setColour(cr, rgb(0x000000, 0.45));
        cairo_move_to(cr, 6, y);
        cairo_line_to(cr, w - 6, y);
        cairo_stroke(cr);
    }
    fillRounded(cr, 3, h / 2 - 2.5, w - 6, 3, 1, kLegend);
}

void drawHandle(cairo_t* cr, const Image& image, bool horizontal)
{
    if (!horizontal) {
        drawFaderCap(cr, image.width, image.frameHeight);
        return;
    }
    cairo_save(cr);
    // Moving to the right edge and then turning by 90 degrees maps a point (x, y) to (width - y,
    // x). The cap is therefore drawn with width and height exchanged, still fills the frame, and
    // its lighter top ends up on the right.
    cairo_translate(cr, image.width, 0);
    cairo_rotate(cr, kPi / 2);
    drawFaderCap(cr, image.frameHeight, image.width);
    cairo_restore(cr);
}

// The face stays blank because the parameter's value is printed over it, as writePanel does.
void drawLeverHandle(cairo_t* cr, const Image& image)
{
    const double w = image.width, h = image.frameHeight;
    fillRounded(cr, 0, 1, w, h - 1, 5, rgb(0x000000, 0.7));
    fillRoundedGradient(cr, 1, 0, w - 2, h - 2, 5, rgb(0x2e2f35), rgb(0x141518));
    strokeRounded(cr, 1.5, 0.5, w - 3, h - 3, 5, 1, rgb(0x6a6b73));
}

void drawLeverTrack(cairo_t* cr, const Image& image)
{
    const double w = image.width, h = image.frameHeight;
    fillRounded(cr, w / 2 - 6, 1, 12, h - 2, 5, rgb(0x333439, 0.9));
    fillRounded(cr, w / 2 - 4, 3, 8, h - 6, 3.5, rgb(0x050506));
}

// Seven-segment digits, slanted, with the unlit segments faintly visible as on a real
// display behind its filter.
enum Segment { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// The index is the frame number: 0 to 9 are the digits and 10 to 13 the special glyphs. Any other
// code gives no segments, so a frame from 14 on shows a blank place.
int segmentsOf(int code)
{
    static const int table[14] = {
        A | B | C | D | E | F,
        B | C,
        A | B | D | E | G,
        A | B | C | D | G,
        B | C | F | G,
        A | C | D | F | G,
        A | C | D | E | F | G,
        A | B | C,
        A | B | C | D | E | F | G,
        A | B | C | D | F | G,
        G,                  // a digit still to be typed
        A | B | E | F | G,  // Poly
        A | D | E | F,      // Chord
        B | C | E | F | G,  // Hold
    };
    return code >= 0 && code < 14 ? table[code] : 0;
}

// Leaves a closed hexagon, pointed at both ends, as the current path; the caller fills or strokes
// it. The two end points must differ, since their distance is a divisor.
void segmentPath(cairo_t* cr, double x0, double y0, double x1, double y1, double half, double slant, double midY)
{
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    const double nx = -uy, ny = ux;
    const double gap = 1.6;
    // The gap keeps neighbouring tips apart at a shared corner. A horizontal segment starting at x
    // = 8 with half = 3.4 has its tip at 9.6 and its full thickness from 13 on.
    const double pts[6][2] = {
        {x0 + ux * gap, y0 + uy * gap},
        {x0 + ux * (gap + half) + nx * half, y0 + uy * (gap + half) + ny * half},
        {x1 - ux * (gap + half) + nx * half, y1 - uy * (gap + half) + ny * half},
        {x1 - ux * gap, y1 - uy * gap},
        {x1 - ux * (gap + half) - nx * half, y1 - uy * (gap + half) - ny * half},
        {x0 + ux * (gap + half) - nx * half, y0 + uy * (gap + half) - ny * half},
    };
    for (int i = 0; i < 6; ++i) {
        // Slanting shifts points sideways in proportion to their height over the middle line: 35
        // units above it moves 3.15 to the right, and the same below moves left.
        const double x = pts[i][0] + (midY - pts[i][1]) * slant, y = pts[i][1];
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void drawDigits(cairo_t* cr, const Image& image, const Colour& lit)
{
    const double w = image.width, h = image.frameHeight;
    const double lx = 8, rx = w - 10, ty = 5, by = h - 5, my = h / 2, half = 3.4, slant = 0.09;
    // The rows follow the bit order of Segment, A first and G last, because bit s of the mask
    // selects row s.
    const double seg[7][4] = {{lx, ty, rx, ty}, {rx, ty, rx, my}, {rx, my, rx, by}, {lx, by, rx, by},
                              {lx, my, lx, by}, {lx, ty, lx, my}, {lx, my, rx, my}};
    for (int f = 0; f < image.frames; ++f) {
        const int on = segmentsOf(f);
        cairo_save(cr);
        cairo_translate(cr, 0, f * h);
        for (int s = 0; s < 7; ++s) {
            if (on & (1 << s)) continue;
            segmentPath(cr, seg[s][0], seg[s][1], seg[s][2], seg[s][3], half, slant, my);
            setColour(cr, lit.withAlpha(0.05));
            cairo_fill(cr);
        }
        // Halos of all lit segments come before the bright cores; in a single pass a later
        // segment's halo would tint the core of a neighbour already drawn.
        for (int pass = 0; pass < 2; ++pass)
            for (int s = 0; s < 7; ++s) {
                if (!(on & (1 << s))) continue;
                segmentPath(cr, seg[s][0], seg[s][1], seg[s][2], seg[s][3], half, slant, my);
                if (pass == 0) {
                    setColour(cr, lit.withAlpha(0.25));
                    cairo_set_line_width(cr, 4);
                    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                    cairo_stroke(cr);
                } else {
                    setColour(cr, lit.mixed(rgb(0xffffff), 0.18));
                    cairo_fill(cr);
                }
            }
        cairo_restore(cr);
    }
}

void drawDots(cairo_t* cr, const Image& image, const Colour& lit)
{
    const double h = image.frameHeight;
    for (int f = 0; f < 2; ++f) {
        const double cx = 5.5, cy = f * h + h - 6.5;
        // A lit dot gets a halo of radius 5.5, which just touches the left edge of the picture at
        // cx = 5.5.
        if (f == 1) {
            cairo_arc(cr, cx, cy, 5.5, 0, 2 * kPi);
            setColour(cr, lit.withAlpha(0.25));
            cairo_fill(cr);
        }
        cairo_arc(cr, cx, cy, 3.6, 0, 2 * kPi);
        setColour(cr, f == 1 ? lit.mixed(rgb(0xffffff), 0.18) : lit.withAlpha(0.07));
        cairo_fill(cr);
    }
}

// Compares addresses, not contents, so images of equal size stay distinct. A copy of a Layout
// image matches nothing and makes drawImage throw.
bool is(const Image& image, const Image& which)
{
    return &image == &which;
}

}  // namespace

// Groups count from 1. The mask keeps the index within the table for other numbers too: 9 gives
// the first colour and 0 the last.
Colour groupColour(int group)
{
    return groupColours[(group - 1) & 7];
}

// The surface is tall enough for all frames of the strip. A new image in the layout needs a branch
// here as well, or the last branch throws.
cairo_surface_t* drawImage(const Image& image)
{
    cairo_surface_t* surface = newSurface(image.width, image.height());
    cairo_t* cr = cairo_create(surface);
    if (is(image, Layout::kVolumeImage))
        drawKnob(cr, image);
    else if (is(image, Layout::kButtonImage) || is(image, Layout::kButtonSImage))
        drawKeyImage(cr, image, kKeyGrey, false);
    else if (is(image, Layout::kButtonBlueImage) || is(image, Layout::kButtonHBlueImage) ||
             is(image, Layout::kButtonSBlueImage))
        drawKeyImage(cr, image, kKeyBlue, false);
    else if (is(image, Layout::kButtonRedImage))
        drawKeyImage(cr, image, kKeyRed, true);
    else if (is(image, Layout::kHandleVImage))
        drawHandle(cr, image, false);
    else if (is(image, Layout::kHandleHImage))
        drawHandle(cr, image, true);
    else if (is(image, Layout::kMenuImage))
        drawMenu(cr, image);
    else if (is(image, Layout::kModeImage))
        drawSlideSwitch(cr, image, true);
    else if (is(image, Layout::kSwitchImage))
        drawSlideSwitch(cr, image, false);
    else if (is(image, Layout::kRecordImage))
        drawRecord(cr, image);
    else if (is(image, Layout::kHandleLeverImage))
        drawLeverHandle(cr, image);
    else if (is(image, Layout::kLeverImage))
        drawLeverTrack(cr, image);
    else if (is(image, Layout::kLedImage))
        drawLed(cr, image);
    else if (is(image, Layout::kLearnImage))
        drawLearn(cr, image);
    else if (is(image, Layout::kDigitsImage))
        drawDigits(cr, image, kLedRed);
    else if (is(image, Layout::kDigitsGreenImage))
        drawDigits(cr, image, kLedGreen);
    else if (is(image, Layout::kDotImage))
        drawDots(cr, image, kLedRed);
    else if (is(image, Layout::kDotGreenImage))
        drawDots(cr, image, kLedGreen);
    else {
        // Context and surface are released before throwing, since the caller never receives them.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw std::runtime_error(std::string(image.file) + ": no drawing for this image");
    }
    cairo_destroy(cr);
    // Flushing finishes pending drawing, so the pixels may then be read directly.
    cairo_surface_flush(surface);
    return surface;
}

}  // namespace artwork
