// The printed panel: everything the hardware prints and the controls do not draw.

#include <cmath>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "artwork.h"

namespace artwork {

namespace {

using namespace palette;
using namespace Layout;

// Paints the fixed background on which the control images are later laid. drawBackground checks
// the legends, makes the surface and runs the sections one after another on a single context, with
// the base first because it covers the whole area. Most printing takes its position from the
// bounds of the controls in the layout, so it follows when a control moves, while titles and a few
// plates have fixed heights. The lever chart combines the layout with the names and numbers passed
// in, matched by index. The finished surface belongs to the caller.
constexpr double kPi = 3.14159265358979323846;

// Type sizes in design units; the smallest is still 9 pixels high at the default scale 0.5.
constexpr double kLegendSize = 18;
constexpr double kLabelSize = 20;
constexpr double kTitleSize = 20;
constexpr double kNumberSize = 22;
constexpr double kKeyDigitSize = 26;
// Has to be used both when measuring a title and when drawing it, or the rules beside it would
// start at the wrong place.
constexpr double kTracking = 1.5;
// The widest legend of several words kept on one line.
constexpr double kLegendOneLine = 64;

// A run of neighbouring levers printed under one title; the title's prefix is left out of
// the names of its levers ("DCO1 Octave" shows "Octave" under "DCO 1").
struct LeverBlock {
    // Both ends are inclusive, and a block with a single lever names it twice.
    int firstParam, lastParam;
    const char* title;
    // Includes the space after the word, so the shortened name starts with a letter; an empty
    // prefix leaves names whole.
    const char* prefix;
};

// The chart takes a block's row, colour and left end from its first lever and its right end from
// its last. A block must therefore stay within one row, and both end parameters need a lever, or
// drawing throws.
constexpr LeverBlock kBlocks[] = {
    {Param::DCO1Octave, Param::DCO1Level, "DCO 1", "DCO1 "},
    {Param::DCOMode, Param::DCOMode, "DCO", "DCO "},
    {Param::DCO2Octave, Param::DCO2Detune, "DCO 2", "DCO2 "},
    {Param::NoiseLevel, Param::NoiseLevel, "NOISE", "Noise "},
    {Param::VCFCutoff, Param::VCFTrigger, "VCF", "VCF "},
    {Param::Chorus, Param::Chorus, "EFFECT", ""},
    {Param::DEG1Attack, Param::DEG1Release, "DEG 1", "DEG1 "},
    {Param::DEG2Attack, Param::DEG2Release, "DEG 2", "DEG2 "},
    {Param::DEG3Attack, Param::DEG3Release, "DEG 3", "DEG3 "},
    {Param::MGFrequency, Param::MGVCF, "MG", "MG "},
    {Param::SeqClock, Param::SeqTranspose, "SEQUENCER", "Seq. "},
};

// Where each lever's legend may spread: halfway to its neighbours.
struct Column {
    double left, right, centre;
};

// Neighbours are the adjacent entries in kLevers, and they count just when they share the same y,
// so the last lever of one row does not borrow space from the first of the next.
Column columnOf(int lever)
{
    const Rect b = kLevers[lever].bounds();
    const double centre = (b.left + b.right) / 2.0;
    const bool sameRowBefore = lever > 0 && kLevers[lever - 1].position.y == kLevers[lever].position.y;
    const bool sameRowAfter =
        lever + 1 < static_cast<int>(std::size(kLevers)) && kLevers[lever + 1].position.y == kLevers[lever].position.y;
    // With the neighbour's right edge at 100 and this lever's left at 120 the column begins at
    // 110. At the end of a row a margin of 12 is used instead.
    const double before = sameRowBefore ? (kLevers[lever - 1].bounds().right + b.left) / 2.0 : b.left - 12;
    const double after = sameRowAfter ? (b.right + kLevers[lever + 1].bounds().left) / 2.0 : b.right + 12;
    return {before, after, centre};
}

// Breaks a name into lines that fit the width, at most two; throws when it cannot.
std::vector<std::string> wrap(cairo_t* cr, const std::string& name, double width)
{
    std::vector<std::string> words;
    std::istringstream in(name);
    for (std::string w; in >> w;) words.push_back(w);
    // Measures without tracking, in the face and size that leverChart uses to print these lines.
    auto fits = [&](const std::string& s, double w) { return textWidth(cr, Face::Condensed, kLegendSize, s) <= w; };
    std::string all;
    for (const auto& w : words) {
        if (!all.empty()) all += ' ';
        all += w;
    }
    // Several words break early, so that neighbouring legends keep clear of each other.
    if (fits(all, words.size() > 1 ? kLegendOneLine : width)) return {all};
    // Tries the latest break first, so the first line takes as many words as fit: three words are
    // tried as two and one, then as one and two. A single word cannot be split and goes straight
    // to the exception.
    for (size_t split = words.size() - 1; split > 0; --split) {
        std::string a, b;
        for (size_t i = 0; i < words.size(); ++i) {
            std::string& part = i < split ? a : b;
            if (!part.empty()) part += ' ';
            part += words[i];
        }
        if (fits(a, width) && fits(b, width)) return {a, b};
    }
    // Stopping here makes a parameter name that is too long fail the run instead of printing over
    // its neighbour.
    throw std::runtime_error("the legend \"" + name + "\" does not fit its lever");
}

std::string legendName(const LeverLegend& legend)
{
    // Finds the block by parameter range and removes the prefix if the name starts with it. A name
    // without the prefix, or a parameter outside the blocks, is printed unchanged.
    for (const LeverBlock& block : kBlocks)
        if (legend.param >= block.firstParam && legend.param <= block.lastParam) {
            const std::string prefix = block.prefix;
            if (!prefix.empty() && legend.name.rfind(prefix, 0) == 0) return legend.name.substr(prefix.size());
        }
    return legend.name;
}

// The result indexes kLevers and also the legends in PanelText, since both have the same order.
int leverIndexOf(int param)
{
    for (size_t i = 0; i < std::size(kLevers); ++i)
        if (kLevers[i].param == param) return static_cast<int>(i);
    throw std::runtime_error("no lever for a parameter of the chart");
}

// Leaves its colour and line width set in the context, so code that strokes afterwards has to set
// its own.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width, const Colour& c)
{
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A title between two rules that run out to the given ends.
void sectionTitle(cairo_t* cr, double left, double right, double y, const std::string& title, const Colour& c = kLegend)
{
    const double centre = (left + right) / 2;
    const double w = textWidth(cr, Face::Medium, kTitleSize, title, kTracking);
    text(cr, Face::Medium, kTitleSize, centre, y, Align::Centre, title, c, kTracking);
    const double gap = 10;
    // A rule is drawn if room is left for it. Between 100 and 300, a title 80 wide gets rules from
    // 100 to 150 and from 250 to 300; a title wider than its section simply has none.
    if (centre - w / 2 - gap > left) line(cr, left, y, centre - w / 2 - gap, y, 1.5, kRule);
    if (centre + w / 2 + gap < right) line(cr, centre + w / 2 + gap, y, right, y, 1.5, kRule);
}

void label(cairo_t* cr, double x, double y, const std::string& s, Align align = Align::Centre,
           const Colour& c = kLegend, double size = kLabelSize)
{
    text(cr, Face::Medium, size, x, y, align, s, c, 1);
}

// Centred on cx, cy with a height of 0.8 times its width, so a size of 16 puts the tip 6.4 above
// or below the centre.
void triangle(cairo_t* cr, double cx, double cy, double size, bool up, const Colour& c)
{
    const double h = size * 0.8;
    cairo_move_to(cr, cx - size / 2, up ? cy + h / 2 : cy - h / 2);
    cairo_line_to(cr, cx + size / 2, up ? cy + h / 2 : cy - h / 2);
    cairo_line_to(cr, cx, up ? cy - h / 2 : cy + h / 2);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

// The slot a slider's handle runs in, with a scale of eleven ticks.
void sliderSlot(cairo_t* cr, const Slider& slider, bool centreMark)
{
    const Rect b = slider.bounds();
    // The handle's length along its travel. Its centre can come no nearer to the track's ends than
    // half of this, so the scale is shortened by that much at both ends.
    const double along = slider.horizontal ? slider.handle->width : slider.handle->frameHeight;
    const double start = (slider.horizontal ? b.left : b.top) + along / 2;
    const double end = (slider.horizontal ? b.right : b.bottom) - along / 2;
    const double mid = slider.horizontal ? (b.top + b.bottom) / 2.0 : (b.left + b.right) / 2.0;
    const double across = slider.horizontal ? b.height() : b.width();
    for (int t = 0; t <= 10; ++t) {
        // The ticks mark where the handle's centre stands at each tenth of the range: a track of
        // 200 with a handle of 40 has them 16 apart, from 20 to 180.
        const double p = start + (end - start) * t / 10;
        const bool major = t % 5 == 0;
        const double len = major ? 12 : 7;
        // The amber middle tick marks the zero of a slider that works both ways, as for tuning;
        // others get an ordinary major tick.
        const Colour c = (centreMark && t == 5) ? kLedAmber : (major ? kLegend : kLegendDim);
        for (int side = -1; side <= 1; side += 2) {
            // Ticks start 2 units inside the slider's bounds on both sides and point inwards to
            // the slot.
            const double a = mid + side * (across / 2 - 2), bnd = mid + side * (across / 2 - 2 - len);
            if (slider.horizontal)
                line(cr, p, a, p, bnd, major ? 2 : 1.5, c);
            else
                line(cr, a, p, bnd, p, major ? 2 : 1.5, c);
        }
    }
    const double slotW = 8;
    if (slider.horizontal) {
        // The lighter shape is 1 unit larger all round than the dark one painted over it, which
        // leaves a thin rim. Both reach beyond the end ticks.
        fillRounded(cr, start - 8, mid - slotW / 2 - 1, end - start + 16, slotW + 2, 5, rgb(0x3a3b41));
        fillRounded(cr, start - 7, mid - slotW / 2, end - start + 14, slotW, 4, rgb(0x040405));
    } else {
        fillRounded(cr, mid - slotW / 2 - 1, start - 8, slotW + 2, end - start + 16, 5, rgb(0x3a3b41));
        fillRounded(cr, mid - slotW / 2, start - 7, slotW, end - start + 14, 4, rgb(0x040405));
    }
}

// Must run before the other sections, as its gradient fills the whole surface.
void panelBase(cairo_t* cr)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.155, 0.158, 0.175);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.115, 0.118, 0.13);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Fine horizontal brushing, fixed so the panel is the same on every build.
    unsigned state = 12345;
    for (int y = 0; y < kHeight; y += 2) {
        // Unsigned arithmetic wraps by definition, so the sequence is identical on each run. Bits
        // 16 to 23 are taken because the lowest bits of such a generator repeat after a short
        // period.
        state = state * 1103515245u + 12345u;
        const double shade = ((state >> 16) & 255) / 255.0;
        line(cr, 0, y + 0.5, kWidth, y + 0.5, 1, rgb(0xffffff, 0.008 + 0.012 * shade));
    }
    // The strip of the information line, and the parameter chart's plate.
    fillRounded(cr, 6, 4, 1290, 40, 6, rgb(0x0c0c0e, 0.75));
    fillRounded(cr, 10, 568, kWidth - 20, kHeight - 572, 10, rgb(0x000000, 0.18));
    // The half-unit offsets keep this thin border sharp along the plate's edge.
    strokeRounded(cr, 10.5, 568.5, kWidth - 21, kHeight - 573, 10, 1, rgb(0xffffff, 0.06));
}

void brand(cairo_t* cr)
{
    text(cr, Face::Bold, 64, 760, 108, Align::Centre, "KESTREL", kLegend, 14);
    text(cr, Face::Regular, kLegendSize, 760, 156, Align::Centre, "POLYPHONIC SYNTHESIZER", kLegendDim, 5);
    // Eight bars with a pitch of 41 run from 600 to 921, centred under the name at 760, in the
    // colours that the keypad and the lever chart use for the groups.
    for (int i = 0; i < 8; ++i) fillRounded(cr, 600 + i * 41, 176, 34, 5, 2, groupColour(i + 1));
}

// Prints the frame, the dark window and a faint reflection; the digits are separate images laid on
// top.
void numberDisplayWindow(cairo_t* cr)
{
    const Rect d = kNumberDisplay;
    fillRounded(cr, d.left - 6, d.top - 6, d.width() + 12, d.height() + 12, 10, rgb(0x3b3c42));
    fillRounded(cr, d.left - 4, d.top - 4, d.width() + 8, d.height() + 8, 8, rgb(0x050506));
    // White that fades out quickly: most of the sheen is in the upper 45 percent of the window's
    // height.
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, d.top, 0, d.bottom);
    cairo_pattern_add_color_stop_rgba(glass, 0, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(glass, 0.45, 1, 1, 1, 0.015);
    cairo_pattern_add_color_stop_rgba(glass, 1, 1, 1, 1, 0);
    roundedRect(cr, d.left, d.top, d.width(), d.height(), 6);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    // The three fields, named above the window.
    const char* names[3] = {"PROGRAM", "PARAMETER", "VALUE"};
    for (int field = 0; field < 3; ++field) {
        // Each field consists of two digit places, so field 1 covers places 2 and 3, and its name
        // is centred over the pair.
        const Rect a = digitRect(field * 2), b = digitRect(field * 2 + 1);
        label(cr, (a.left + b.right) / 2.0, 51, names[field], Align::Centre, kLegendDim, kLegendSize);
    }
    // Fine separators between the fields.
    for (int field = 1; field < 3; ++field) {
        // The separator lies halfway between the last place of one field and the first of the
        // next, for example between places 1 and 2.
        const double x = (digitRect(field * 2 - 1).right + digitRect(field * 2).left) / 2.0;
        line(cr, x, d.top + 14, x, d.bottom - 14, 1, rgb(0xffffff, 0.08));
    }
}

void leftSection(cairo_t* cr)
{
    const Rect tune = kTuneSlider.bounds();
    sectionTitle(cr, tune.left - 20, tune.right + 20, 80, "TUNE");
    // Tuning has its zero in the middle, so this slider asks for the centre mark.
    sliderSlot(cr, kTuneSlider, true);
    label(cr, tune.left, tune.bottom + 14, "-50", Align::Left, kLegendDim, kLegendSize);
    label(cr, tune.right, tune.bottom + 14, "+50", Align::Right, kLegendDim, kLegendSize);
    label(cr, (tune.left + tune.right) / 2.0, tune.bottom + 14, "0", Align::Centre, kLegendDim, kLegendSize);

    const Rect knob = kVolumeKnob.bounds();
    sectionTitle(cr, knob.left - 40, knob.right + 40, 246, "VOLUME");
    label(cr, knob.left + 8, knob.bottom + 4, "MIN", Align::Left, kLegendDim, kLegendSize);
    label(cr, knob.right - 8, knob.bottom + 4, "MAX", Align::Right, kLegendDim, kLegendSize);

    // LED switches: a framed field for the click, the LED's bezel, the name.
    const char* names[2] = {"GAIN BOOST", "BRIGHTNESS"};
    // The names are paired with kLedSwitches by position, so a change of order there must be
    // repeated in this list.
    for (int i = 0; i < 2; ++i) {
        const LedSwitch& s = *kLedSwitches[i];
        const Rect b = s.bounds, led = s.led();
        strokeRounded(cr, b.left + 0.5, b.top + 0.5, b.width() - 1, b.height() - 1, 6, 1, kRule);
        // The bezel is 3 units larger in radius than the lamp, and it stays visible when the lit
        // image is laid over the middle.
        cairo_arc(cr, (led.left + led.right) / 2.0, (led.top + led.bottom) / 2.0, led.width() / 2.0 + 3, 0, 2 * kPi);
        setColour(cr, rgb(0x050506));
        cairo_fill(cr);
        // Uses the same inset of 1.5 as drawLed, so lit and dark lamps have matching size when the
        // image is as wide as this rectangle.
        cairo_arc(cr, (led.left + led.right) / 2.0, (led.top + led.bottom) / 2.0, led.width() / 2.0 - 1.5, 0, 2 * kPi);
        setColour(cr, rgb(0x3a0f0c));
        cairo_fill(cr);
        label(cr, (b.left + b.right) / 2.0, b.bottom + 16, names[i], Align::Centre, kLegend, kLegendSize);
    }
    sectionTitle(cr, kGainBoostSwitch.bounds.left, kBrightnessSwitch.bounds.right, 466, "OUTPUT");

    // Names and sliders run in parallel, so an entry in one array needs its partner in the other.
    const char* sliderNames[2] = {"BEND", "SEQ. FREQ."};
    const Slider* sliders[2] = {&kBendSlider, &kSeqFrequencySlider};
    for (int i = 0; i < 2; ++i) {
        sliderSlot(cr, *sliders[i], false);
        const Rect b = sliders[i]->bounds();
        label(cr, (b.left + b.right) / 2.0, b.bottom + 18, sliderNames[i]);
    }
    const Rect bend = kBendSlider.bounds(), freq = kSeqFrequencySlider.bounds();
    sectionTitle(cr, bend.left - 10, freq.right + 10, 230, "PERFORMANCE");
}

void keyLabelBelow(cairo_t* cr, const PanelKey& key, const std::string& s)
{
    const Rect b = key.bounds();
    label(cr, (b.left + b.right) / 2.0, b.bottom + 22, s);
}

// Returns a reference to the layout's own entry, which remains valid after the call. An unknown
// button throws, so a key removed from the layout stops the run.
const PanelKey& key(int button)
{
    for (const PanelKey& k : kPanelKeys)
        if (k.button == button) return k;
    throw std::runtime_error("no such panel button");
}

void middleSection(cairo_t* cr)
{
    // Sequencer.
    const Rect rec = kSeqRecordSwitch.bounds();
    const Rect tie = key(kButtonTieRest).bounds(), seq = key(kButtonSeq).bounds();
    sectionTitle(cr, tie.left - 10, seq.right + 10, 206, "SEQUENCER");
    label(cr, rec.right + 10, (rec.top + rec.bottom) / 2.0, "REC", Align::Left, kLegend, kLegendSize);
    keyLabelBelow(cr, key(kButtonTieRest), "TIE/REST");
    keyLabelBelow(cr, key(kButtonSeq), "SEQ");

    // Voice modes.
    const Rect poly = key(kButtonPoly).bounds(), hold = key(kButtonHold).bounds();
    sectionTitle(cr, poly.left - 10, hold.right + 10, 206, "VOICE MODE");
    keyLabelBelow(cr, key(kButtonPoly), "POLY");
    keyLabelBelow(cr, key(kButtonChord), "CHORD");
    keyLabelBelow(cr, key(kButtonHold), "HOLD");

    // The keypad: each digit in the colour of the parameter group it selects.
    const Rect k7 = key(kButtonDigit7).bounds(), pp = key(kButtonProgParam).bounds();
    sectionTitle(cr, k7.left - 30, pp.right + 10, 206, "PROGRAM / PARAMETER");
    for (int d = 1; d <= 8; ++d) {
        // Relies on the button numbers of the digit keys being consecutive from kButtonDigit1 on.
        const Rect b = key(kButtonDigit1 + d - 1).bounds();
        const double cx = b.left - 16, cy = (b.top + b.bottom) / 2.0;
        // The coloured chip lies in the gap to the left of the key, from 28 to 4 units before its
        // edge, where the key image does not cover it.
        fillRounded(cr, cx - 12, cy - 14, 24, 28, 4, groupColour(d));
        text(cr, Face::Bold, kKeyDigitSize - 4, cx, cy, Align::Centre, std::to_string(d), rgb(0x101114));
    }
    label(cr, (pp.left + pp.right) / 2.0, pp.top - 14, "PROG/PARAM", Align::Centre, kLegend, kLegendSize);
    const Rect bank = key(kButtonBankHold).bounds();
    label(cr, (bank.left + bank.right) / 2.0, bank.bottom + 20, "BANK HOLD");

    // Down and up.
    for (int button : {kButtonDown, kButtonUp}) {
        const Rect b = key(button).bounds();
        const double cx = (b.left + b.right) / 2.0;
        // The same distance below both keys is used, with the direction chosen by the button.
        triangle(cr, cx, b.bottom + 20, 16, button == kButtonUp, kLegend);
    }
    const Rect down = key(kButtonDown).bounds(), up = key(kButtonUp).bounds();
    label(cr, (down.left + down.right) / 2.0, down.bottom + 44, "DOWN", Align::Centre, kLegendDim, kLegendSize);
    label(cr, (up.left + up.right) / 2.0, up.bottom + 44, "UP", Align::Centre, kLegendDim, kLegendSize);
    sectionTitle(cr, down.left - 6, up.right - 16, 250, "SELECT");

    // MIDI learn: the indicator is the switch's own; the panel frames it.
    const Rect learn = kMidiLearnSwitch.buttonRect(), ind = kMidiLearnSwitch.indicatorRect();
    text(cr, Face::Medium, kTitleSize, (learn.left + learn.right) / 2.0, 250, Align::Centre, "MIDI LEARN", kLegend,
         kTracking);
    // Drawn outside the indicator's rectangle, so the picture laid there later leaves the frame
    // visible.
    strokeRounded(cr, ind.left - 4.5, ind.top - 6.5, ind.width() + 9, ind.height() + 13, 6, 1, kRule);
}

void rightSection(cairo_t* cr)
{
    const Rect mode = kLegacyModeSwitch.bounds();
    label(cr, mode.left - 14, (mode.top + mode.bottom) / 2.0, "LEGACY MODE", Align::Right);

    // Ties a switch to its name and the words for its two positions, first for the left and second
    // for the right.
    struct SwitchText {
        const ImageControl* control;
        const char* name;
        const char* first;
        const char* second;
    };
    // The word order has to agree with drawSlideSwitch, which puts the knob on the left in its
    // first frame.
    const SwitchText switches[3] = {{&kVoicesSwitch, "VOICES", "4/8", "64"},
                                    {&kGodModeSwitch, "GOD MODE", "OFF", "ON"},
                                    {&kStereoChorusSwitch, "STEREO", "OFF", "ON"}};
    for (const SwitchText& s : switches) {
        const Rect b = s.control->bounds();
        label(cr, b.left + 4, b.top - 12, s.first, Align::Left, kLegendDim, kLegendSize);
        label(cr, b.right - 4, b.top - 12, s.second, Align::Right, kLegendDim, kLegendSize);
        label(cr, (b.left + b.right) / 2.0, b.bottom + 16, s.name);
    }
    const Rect stereo = kStereoChorusSwitch.bounds();
    // A second line of the name, 22 units below the word printed by the loop.
    label(cr, (stereo.left + stereo.right) / 2.0, stereo.bottom + 38, "CHORUS");

    const Slider* sliders[3] = {&kModWheelToDCOSlider, &kModWheelToVCFSlider, &kVelocitySlider};
    const char* names[3] = {"DCO", "VCF", "AMOUNT"};
    for (int i = 0; i < 3; ++i) {
        sliderSlot(cr, *sliders[i], false);
        const Rect b = sliders[i]->bounds();
        label(cr, (b.left + b.right) / 2.0, b.bottom + 18, names[i]);
    }
    const Rect dco = kModWheelToDCOSlider.bounds(), vcf = kModWheelToVCFSlider.bounds(), vel = kVelocitySlider.bounds();
    // One title spans the two modulation sliders, from the left edge of the first to the right
    // edge of the second.
    sectionTitle(cr, dco.left - 10, vcf.right + 10, 230, "MOD. WHEEL");
    sectionTitle(cr, vel.left - 10, vel.right + 10, 230, "VELOCITY");
}

// Works in two passes: first the titles with their coloured bars for the blocks, then the number,
// legend and groove of each lever.
void leverChart(cairo_t* cr, const PanelText& panel)
{
    for (const LeverBlock& block : kBlocks) {
        // Indices into the lever table serve for the legends as well, thanks to the size check in
        // drawBackground and the shared order.
        const int first = leverIndexOf(block.firstParam), last = leverIndexOf(block.lastParam);
        const bool upper = kLevers[first].position.y == kUpperLeverRow;
        const Rect a = kLevers[first].bounds(), b = kLevers[last].bounds();
        const int group = panel.levers[first].group;
        const Colour accent = groupColour(group);
        const double titleY = upper ? 590 : 906;
        const double left = a.left - 6, right = b.right + 6;
        text(cr, Face::Medium, kTitleSize, left, titleY, Align::Left, block.title, accent, kTracking);
        fillRounded(cr, left, titleY + 13, right - left, 3, 1.5, accent);
    }
    for (size_t i = 0; i < std::size(kLevers); ++i) {
        const LeverLegend& legend = panel.levers[i];
        const Lever& lever = kLevers[i];
        const Rect b = lever.bounds();
        const bool upper = lever.position.y == kUpperLeverRow;
        const Column col = columnOf(static_cast<int>(i));
        // Wrapping to one unit less than the column leaves a small space between the legends of
        // neighbours.
        const std::vector<std::string> lines = wrap(cr, legendName(legend), col.right - col.left - 1);
        // Joins the two numbers as text, so group 3 and digit 5 print as 35.
        const std::string number = std::to_string(legend.group) + std::to_string(legend.digit);
        const Colour accent = groupColour(legend.group);
        // The groove the lever's track covers when it shows.
        const double gx = (b.left + b.right) / 2.0;
        // This groove is narrower than the lever's track, so the track hides it when it is drawn
        // there.
        fillRounded(cr, gx - 3, b.top + 6, 6, b.height() - 12, 3, rgb(0x000000, 0.35));
        if (upper) {
            text(cr, Face::Medium, kNumberSize, col.centre, b.top - 14, Align::Centre, number, accent);
            for (size_t l = 0; l < lines.size(); ++l) {
                // In the upper row the last line keeps its distance of 36 above the lever and
                // earlier lines stack upwards, so two lines lie at 55 and 36. The number stays
                // nearest to the lever at 14.
                const double y = b.top - 36 - 19.0 * (lines.size() - 1 - l);
                text(cr, Face::Condensed, kLegendSize, col.centre, y, Align::Centre, lines[l], kLegend);
            }
        } else {
            text(cr, Face::Medium, kNumberSize, col.centre, b.bottom + 12, Align::Centre, number, accent);
            for (size_t l = 0; l < lines.size(); ++l) {
                // The lower row grows downwards from a fixed first line instead: two lines lie 32
                // and 50.5 below the lever.
                const double y = b.bottom + 32 + 18.5 * l;
                text(cr, Face::Condensed, kLegendSize, col.centre, y, Align::Centre, lines[l], kLegend);
            }
        }
    }
}

}  // namespace

cairo_surface_t* drawBackground(const PanelText& panel)
{
    // leverChart indexes the legends without checking, so a wrong count is refused here, before
    // there is a surface to release.
    if (panel.levers.size() != std::size(kLevers)) throw std::runtime_error("a legend for every lever is needed");
    cairo_surface_t* surface = newSurface(kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    panelBase(cr);
    brand(cr);
    numberDisplayWindow(cr);
    leftSection(cr);
    middleSection(cr);
    rightSection(cr);
    // Needs the base underneath, since its titles and grooves lie on the chart's plate.
    leverChart(cr, panel);
    cairo_destroy(cr);
    // Ends pending drawing, so the caller can read the pixels or use the surface as a source.
    cairo_surface_flush(surface);
    return surface;
}

}  // namespace artwork
