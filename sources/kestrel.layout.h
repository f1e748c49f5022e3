#pragma once

// The front panel's geometry on its 2108 x 1200 design space (one unit per artwork pixel):
// every image the editor loads with its frame size and frame count, and the place of every
// control. The editor's layout and the artwork generator both read it, so the drawn panel
// and the controls' extents cannot drift apart. Rectangles are half-open: right and bottom
// lie just outside.

#include "panel.h"
#include "param.h"

namespace Layout {

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool intersects(const Rect& o) const
    {
        return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    constexpr bool contains(const Rect& o) const
    {
        return left <= o.left && top <= o.top && o.right <= right && o.bottom <= bottom;
    }
    constexpr Rect grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
};

constexpr Rect rectAt(Point p, int width, int height)
{
    return {p.x, p.y, p.x + width, p.y + height};
}

inline constexpr int kWidth = 2108;
inline constexpr int kHeight = 1200;
inline constexpr Rect kBounds{0, 0, kWidth, kHeight};

// An image file of the bundle's Resources; multi-frame images stack their frames vertically,
// frame 1 at the top.
struct Image {
    const char* file;
    int width;
    int frameHeight;
    int frames;

    constexpr int height() const { return frameHeight * frames; }
    constexpr Rect frameAt(Point p) const { return rectAt(p, width, frameHeight); }
};

inline constexpr Image kBackImage{"back.jpg", kWidth, kHeight, 1};
inline constexpr Image kVolumeImage{"volume.png", 128, 128, 65};
inline constexpr Image kButtonImage{"button.png", 60, 40, 2};
inline constexpr Image kButtonBlueImage{"button_blue.png", 60, 40, 2};
inline constexpr Image kButtonHBlueImage{"button_h_blue.png", 136, 40, 2};
inline constexpr Image kButtonRedImage{"button_red.png", 60, 40, 2};
inline constexpr Image kButtonSImage{"button_s.png", 72, 40, 2};
inline constexpr Image kButtonSBlueImage{"button_s_blue.png", 72, 40, 2};
inline constexpr Image kHandleVImage{"handle_v.png", 56, 32, 1};
inline constexpr Image kHandleHImage{"handle_h.png", 32, 56, 1};
inline constexpr Image kMenuImage{"menu.png", 96, 40, 2};
inline constexpr Image kModeImage{"mode.png", 80, 40, 2};
inline constexpr Image kSwitchImage{"switch.png", 80, 40, 2};
inline constexpr Image kRecordImage{"record.png", 56, 32, 2};
inline constexpr Image kHandleLeverImage{"handle_lever.png", 68, 40, 1};
inline constexpr Image kLeverImage{"lever.png", 24, 184, 1};
inline constexpr Image kLedImage{"led.png", 16, 16, 1};
// Loaded by the MIDI-learn switch: learn mode (frame 1) and unlearn mode (frame 2).
inline constexpr Image kLearnImage{"learn.png", 134, 56, 2};
// Loaded by the number display: frames 1 to 10 the digits 0 to 9, then the placeholder,
// the Poly, Chord and Hold glyphs, and frame 15 dark; the dots unlit (1) and lit (2).
inline constexpr Image kDigitsImage{"digits.png", 45, 72, 15};
inline constexpr Image kDigitsGreenImage{"digits_green.png", 45, 72, 15};
inline constexpr Image kDotImage{"dot.png", 14, 12, 2};
inline constexpr Image kDotGreenImage{"dot_green.png", 14, 12, 2};

inline constexpr const Image* kImages[] = {
    &kBackImage,    &kVolumeImage,      &kButtonImage,      &kButtonBlueImage, &kButtonHBlueImage, &kButtonRedImage,
    &kButtonSImage, &kButtonSBlueImage, &kHandleVImage,     &kHandleHImage,    &kMenuImage,        &kModeImage,
    &kSwitchImage,  &kRecordImage,      &kHandleLeverImage, &kLeverImage,      &kLedImage,         &kLearnImage,
    &kDigitsImage,  &kDigitsGreenImage, &kDotImage,         &kDotGreenImage,
};

inline constexpr const char* kFontFile = "Roboto-Regular.ttf";

// Identifiers of the controls bound to no parameter.
inline constexpr int kNoParameter = -1;
inline constexpr int kOptionMenuTag = -81;
inline constexpr int kNumberDisplayTag = -82;
inline constexpr int kMidiLearnTag = -83;
inline constexpr int kWindowSizeTag = -85;
inline constexpr int kSeqRecordTag = -86;

// Text lines and the dialog, whose rectangles are fixed rather than taken from artwork.
inline constexpr Rect kInfoDisplay = rectAt({12, 10}, 1024, 28);
inline constexpr int kInfoSeqStateOffset = 568;
inline constexpr int kInfoSeqStateWidth = 200;
inline constexpr Rect kPresetName{800, 10, 1288, 34};
inline constexpr Rect kVersionLabel{1572, 37, 2084, 61};
inline constexpr Rect kTapeLoadDialog = rectAt({798, 400}, 512, 400);
inline constexpr int kCornerResizerSize = 26;

// Sliders draw no track image: the panel prints their slots.
struct Slider {
    int param;
    Point position;
    bool horizontal;
    const Image* handle;

    static constexpr int kTrackLength = 224;
    constexpr Rect bounds() const
    {
        return horizontal ? rectAt(position, kTrackLength, handle->frameHeight)
                          : rectAt(position, handle->width, kTrackLength);
    }
};

inline constexpr Slider kTuneSlider{Param::Tune, {52, 110}, true, &kHandleHImage};
inline constexpr Slider kBendSlider{Param::Bend, {340, 260}, false, &kHandleVImage};
inline constexpr Slider kSeqFrequencySlider{Param::SeqFrequency, {484, 260}, false, &kHandleVImage};
inline constexpr Slider kModWheelToDCOSlider{Param::ModWheelToDCO, {1780, 260}, false, &kHandleVImage};
inline constexpr Slider kModWheelToVCFSlider{Param::ModWheelToVCF, {1896, 260}, false, &kHandleVImage};
inline constexpr Slider kVelocitySlider{Param::Velocity, {2012, 260}, false, &kHandleVImage};
inline constexpr const Slider* kSliders[] = {&kTuneSlider,          &kBendSlider,          &kSeqFrequencySlider,
                                             &kModWheelToDCOSlider, &kModWheelToVCFSlider, &kVelocitySlider};

// A control that takes the extent of one frame of its image at its position.
struct ImageControl {
    int tag;  // parameter index, or one of the identifiers above
    Point position;
    const Image* image;

    constexpr Rect bounds() const { return image->frameAt(position); }
};

inline constexpr ImageControl kOptionMenu{kOptionMenuTag, {352, 144}, &kMenuImage};
inline constexpr ImageControl kVolumeKnob{Param::Volume, {82, 288}, &kVolumeImage};
inline constexpr ImageControl kSeqRecordSwitch{kSeqRecordTag, {573, 229}, &kRecordImage};
inline constexpr ImageControl kLegacyModeSwitch{Param::LegacyMode, {1747, 24}, &kModeImage};
inline constexpr ImageControl kVoicesSwitch{Param::Voices, {1776, 108}, &kSwitchImage};
inline constexpr ImageControl kGodModeSwitch{Param::GodMode, {1892, 108}, &kSwitchImage};
inline constexpr ImageControl kStereoChorusSwitch{Param::StereoChorus, {2008, 108}, &kSwitchImage};
inline constexpr const ImageControl* kSwitches[] = {&kLegacyModeSwitch, &kVoicesSwitch, &kGodModeSwitch,
                                                    &kStereoChorusSwitch};

// An on/off switch lit by an LED at one end; the rest of its rectangle is panel.
struct LedSwitch {
    int param;
    Rect bounds;
    bool ledRight;

    static constexpr int kLedInset = 4;
    static constexpr int kLedTop = 12;
    constexpr Rect led() const
    {
        const int left = ledRight ? bounds.right - kLedInset - kLedImage.width : bounds.left + kLedInset;
        return rectAt({left, bounds.top + kLedTop}, kLedImage.width, kLedImage.frameHeight);
    }
};

inline constexpr LedSwitch kGainBoostSwitch{Param::GainBoost, {32, 488, 124, 528}, false};
inline constexpr LedSwitch kBrightnessSwitch{Param::Brightness, {184, 488, 296, 528}, true};
inline constexpr const LedSwitch* kLedSwitches[] = {&kGainBoostSwitch, &kBrightnessSwitch};

// The MIDI-learn switch: its button, and below it the learn/unlearn indicator, which the
// switch draws inside its widened bounds; only the button takes clicks.
struct LearnSwitch {
    Point position;
    const Image* button;
    const Image* indicator;

    static constexpr int kWiden = 37;
    static constexpr int kIndicatorTop = 200;
    constexpr Rect buttonRect() const { return button->frameAt(position); }
    constexpr Rect indicatorRect() const
    {
        return indicator->frameAt({position.x - kWiden, position.y + kIndicatorTop});
    }
    constexpr Rect bounds() const
    {
        return {position.x - kWiden, position.y, position.x + button->width + kWiden,
                position.y + kIndicatorTop + indicator->frameHeight};
    }
};

inline constexpr LearnSwitch kMidiLearnSwitch{{1604, 288}, &kButtonRedImage, &kLearnImage};

// The seventeen panel buttons in attach order; a click up to kHitMargin outside the image
// still presses one.
struct PanelKey {
    int button;  // panel button number; the control's tag is its negation
    Point position;
    const Image* image;

    static constexpr int kHitMargin = 16;
    constexpr Rect bounds() const { return image->frameAt(position); }
    constexpr Rect hitRect() const { return bounds().grown(kHitMargin); }
};

inline constexpr PanelKey kPanelKeys[] = {
    {kButtonTieRest, {576, 288}, &kButtonImage},
    {kButtonSeq, {656, 288}, &kButtonBlueImage},
    {kButtonPoly, {772, 288}, &kButtonImage},
    {kButtonChord, {856, 288}, &kButtonImage},
    {kButtonHold, {940, 288}, &kButtonImage},
    {kButtonDigit1, {1060, 396}, &kButtonSBlueImage},
    {kButtonDigit2, {1180, 396}, &kButtonSBlueImage},
    {kButtonDigit3, {1300, 396}, &kButtonSBlueImage},
    {kButtonDigit4, {1060, 328}, &kButtonSBlueImage},
    {kButtonDigit5, {1180, 328}, &kButtonSBlueImage},
    {kButtonDigit6, {1300, 328}, &kButtonSBlueImage},
    {kButtonDigit7, {1060, 260}, &kButtonSBlueImage},
    {kButtonDigit8, {1180, 260}, &kButtonSBlueImage},
    {kButtonProgParam, {1300, 260}, &kButtonSImage},
    {kButtonBankHold, {1148, 464}, &kButtonHBlueImage},
    {kButtonDown, {1436, 288}, &kButtonImage},
    {kButtonUp, {1520, 288}, &kButtonImage},
};

// The fifty parameter levers, in attach order: a vertical slider of the lever handle over
// the lever track, which it draws centred in its bounds.
struct Lever {
    int param;
    Point position;

    static constexpr int kTrackLength = 184;
    constexpr Rect bounds() const { return rectAt(position, kHandleLeverImage.width, kTrackLength); }
};

inline constexpr int kUpperLeverRow = 676;
inline constexpr int kLowerLeverRow = 948;

inline constexpr Lever kLevers[] = {
    {Param::DCO1Octave, {36, kUpperLeverRow}},       {Param::DCO1Waveform, {116, kUpperLeverRow}},
    {Param::DCO1Feet16, {196, kUpperLeverRow}},      {Param::DCO1Feet8, {276, kUpperLeverRow}},
    {Param::DCO1Feet4, {356, kUpperLeverRow}},       {Param::DCO1Feet2, {436, kUpperLeverRow}},
    {Param::DCO1Level, {516, kUpperLeverRow}},       {Param::DCOMode, {604, kUpperLeverRow}},
    {Param::DCO2Octave, {692, kUpperLeverRow}},      {Param::DCO2Waveform, {772, kUpperLeverRow}},
    {Param::DCO2Feet16, {852, kUpperLeverRow}},      {Param::DCO2Feet8, {932, kUpperLeverRow}},
    {Param::DCO2Feet4, {1012, kUpperLeverRow}},      {Param::DCO2Feet2, {1092, kUpperLeverRow}},
    {Param::DCO2Level, {1172, kUpperLeverRow}},      {Param::DCO2Interval, {1252, kUpperLeverRow}},
    {Param::DCO2Detune, {1332, kUpperLeverRow}},     {Param::NoiseLevel, {1420, kUpperLeverRow}},
    {Param::VCFCutoff, {1508, kUpperLeverRow}},      {Param::VCFResonance, {1588, kUpperLeverRow}},
    {Param::VCFKbdTrack, {1668, kUpperLeverRow}},    {Param::VCFEGPolarity, {1748, kUpperLeverRow}},
    {Param::VCFEGIntensity, {1828, kUpperLeverRow}}, {Param::VCFTrigger, {1908, kUpperLeverRow}},
    {Param::Chorus, {1996, kUpperLeverRow}},         {Param::DEG1Attack, {36, kLowerLeverRow}},
    {Param::DEG1Decay, {116, kLowerLeverRow}},       {Param::DEG1BreakPoint, {196, kLowerLeverRow}},
    {Param::DEG1Slope, {276, kLowerLeverRow}},       {Param::DEG1Sustain, {356, kLowerLeverRow}},
    {Param::DEG1Release, {436, kLowerLeverRow}},     {Param::DEG2Attack, {524, kLowerLeverRow}},
    {Param::DEG2Decay, {604, kLowerLeverRow}},       {Param::DEG2BreakPoint, {684, kLowerLeverRow}},
    {Param::DEG2Slope, {764, kLowerLeverRow}},       {Param::DEG2Sustain, {844, kLowerLeverRow}},
    {Param::DEG2Release, {924, kLowerLeverRow}},     {Param::DEG3Attack, {1012, kLowerLeverRow}},
    {Param::DEG3Decay, {1092, kLowerLeverRow}},      {Param::DEG3BreakPoint, {1172, kLowerLeverRow}},
    {Param::DEG3Slope, {1252, kLowerLeverRow}},      {Param::DEG3Sustain, {1332, kLowerLeverRow}},
    {Param::DEG3Release, {1412, kLowerLeverRow}},    {Param::MGFrequency, {1500, kLowerLeverRow}},
    {Param::MGDelay, {1580, kLowerLeverRow}},        {Param::MGDCO, {1660, kLowerLeverRow}},
    {Param::MGVCF, {1740, kLowerLeverRow}},          {Param::SeqClock, {1830, kLowerLeverRow}},
    {Param::SeqPlayOnNote, {1912, kLowerLeverRow}},  {Param::SeqTranspose, {1994, kLowerLeverRow}},
};

// The six-digit number display: the digit places and dots are offsets from its top-left
// corner, each one frame of its image in size.
inline constexpr Rect kNumberDisplay{1056, 64, 1572, 168};
inline constexpr Point kDigitPlaces[6] = {{14, 16}, {80, 16}, {194, 16}, {260, 16}, {384, 16}, {450, 16}};
inline constexpr Point kDotPlaces[3] = {{59, 76}, {239, 76}, {495, 76}};

constexpr Rect digitRect(int place)
{
    return kDigitsImage.frameAt(
        {kNumberDisplay.left + kDigitPlaces[place].x, kNumberDisplay.top + kDigitPlaces[place].y});
}
constexpr Rect dotRect(int dot)
{
    return kDotImage.frameAt({kNumberDisplay.left + kDotPlaces[dot].x, kNumberDisplay.top + kDotPlaces[dot].y});
}

// Frame index (0-based) of a number-display code: digits and glyphs in code order, any
// negative code the dark frame.
constexpr int digitFrame(int code)
{
    return code < 0 ? kDigitsImage.frames - 1 : code;
}

}  // namespace Layout
