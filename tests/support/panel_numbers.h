#pragma once
// The front panel's numbers as its design fixes them, typed in here on their own rather than
// taken from the layout table, so that the editor and the table are checked against them and
// a wrong number in the table cannot pass by agreeing with itself: every control's place,
// rectangle, image and frame count, binding and settings, in attach order.

#include "param.h"

namespace panelnumbers {

inline constexpr int kWidth = 2108, kHeight = 1200;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where a control sits: its top-left corner, its extent following from its image, or a
// rectangle of its own.
enum class Placement { Position, Rectangle };

// One control of the panel's list beside the panel buttons and the levers, which have their
// own tables below. `index` is its place in the graphics context's list of controls (0 is the
// background; the corner resizer is kept apart from the list).
struct Control {
    int index;
    const char* className;
    Placement placement;
    Rect at;  // a position uses left and top only
    const char* image;
    int frames;
    int param;  // parameter index, or the identifier of a control bound to none (-1: none)
    const char* paramName;
};

inline constexpr Placement kPos = Placement::Position, kRect = Placement::Rectangle;

inline constexpr Control kControls[] = {
    {1, "IQFSizeContextControl", kRect, {0, 0, 2108, 1200}, nullptr, 0, -85, nullptr},
    {2, "IQFInfoDisplay", kRect, {12, 10, 12 + 1024, 10 + 28}, nullptr, 0, -1, nullptr},
    {3, "IQFPresetName", kRect, {800, 10, 1288, 34}, nullptr, 0, -1, nullptr},
    {4, "IQFNumberDisplay", kRect, {1056, 64, 1572, 168}, nullptr, 0, -82, nullptr},
    {5, "IQFOptionMenu", kPos, {352, 144}, "menu.png", 2, -81, nullptr},
    {6, "IQFSliderControl", kPos, {52, 110}, "handle_h.png", 1, Param::Tune, "Tune"},
    {7, "IQFKnobControl", kPos, {82, 288}, "volume.png", 65, Param::Volume, "Volume"},
    {8, "IQFLEDSwitch", kRect, {32, 488, 124, 528}, "led.png", 1, Param::GainBoost, "Gain Boost"},
    {9, "IQFLEDSwitch", kRect, {184, 488, 296, 528}, "led.png", 1, Param::Brightness, "Brightness"},
    {10, "IQFSliderControl", kPos, {340, 260}, "handle_v.png", 1, Param::Bend, "Bend"},
    {11, "IQFSliderControl", kPos, {484, 260}, "handle_v.png", 1, Param::SeqFrequency, "Seq. Frequency"},
    {12, "IQFSeqRecordSwitch", kPos, {573, 229}, "record.png", 2, -86, nullptr},
    {30, "IBSwitchControl", kPos, {1747, 24}, "mode.png", 2, Param::LegacyMode, "Legacy Mode"},
    {31, "IBSwitchControl", kPos, {1776, 108}, "switch.png", 2, Param::Voices, "Voices"},
    {32, "IBSwitchControl", kPos, {1892, 108}, "switch.png", 2, Param::GodMode, "God Mode"},
    {33, "IBSwitchControl", kPos, {2008, 108}, "switch.png", 2, Param::StereoChorus, "Stereo Chorus"},
    {34, "IQFSliderControl", kPos, {1780, 260}, "handle_v.png", 1, Param::ModWheelToDCO, "Mod.Wheel to DCO"},
    {35, "IQFSliderControl", kPos, {1896, 260}, "handle_v.png", 1, Param::ModWheelToVCF, "Mod.Wheel to VCF"},
    {36, "IQFSliderControl", kPos, {2012, 260}, "handle_v.png", 1, Param::Velocity, "Velocity"},
    {37, "ITextControl", kRect, {1572, 37, 2084, 61}, nullptr, 0, -1, nullptr},
    {38, "IQFSwitchMidiLearn", kPos, {1604, 288}, "button_red.png", 2, -83, nullptr},
    {89, "IQFTapeLoadDialog", kRect, {798, 400, 798 + 512, 400 + 400}, nullptr, 0, -1, nullptr},
};
inline constexpr int kControlCount = 90;  // the background included
inline constexpr const char* kBackground = "back.jpg";
inline constexpr const char* kVersionText = "v.2.4.3";
inline constexpr int kCornerResizerSize = 26;  // pixels on screen

// The six sliders: a track of 224 along their direction, the handle's extent across it,
// gearing 1; "Tune" alone is horizontal.
inline constexpr int kSliderTrack = 224;
inline constexpr double kSliderGearing = 1.0;
// The "Volume" knob: vertical drag, gearing 4.
inline constexpr double kKnobGearing = 4.0;

// The LED of an on/off switch: one frame of "led.png", 12 below the switch's top and 4 in from
// its left end (or its right end for "Brightness").
inline constexpr int kLedTop = 12, kLedInset = 4;

// The MIDI-learn switch: its bounds widened by 37 each side and down to 200 below its top plus
// the indicator, one frame of "learn.png" (2 frames) at (left - 37, top + 200).
inline constexpr const char* kLearnImage = "learn.png";
inline constexpr int kLearnFrames = 2, kLearnWiden = 37, kLearnIndicatorTop = 200;

// The information line's sequencer state: from 568 to 768 right of its left edge, as tall as it.
inline constexpr int kSeqStateLeft = 568, kSeqStateRight = 768;

// The seventeen panel buttons (indices 13 to 29), in attach order: identifier (minus the panel
// button number), top-left corner, image. A click up to 16 outside the image still presses one.
struct PanelKey {
    int identifier;
    int x, y;
    const char* image;
};
inline constexpr int kFirstPanelKeyIndex = 13;
inline constexpr int kPanelKeyHitMargin = 16;
inline constexpr PanelKey kPanelKeys[] = {
    {-87, 576, 288, "button.png"},          {-88, 656, 288, "button_blue.png"},
    {-89, 772, 288, "button.png"},          {-90, 856, 288, "button.png"},
    {-91, 940, 288, "button.png"},          {-92, 1060, 396, "button_s_blue.png"},
    {-93, 1180, 396, "button_s_blue.png"},  {-94, 1300, 396, "button_s_blue.png"},
    {-95, 1060, 328, "button_s_blue.png"},  {-96, 1180, 328, "button_s_blue.png"},
    {-97, 1300, 328, "button_s_blue.png"},  {-98, 1060, 260, "button_s_blue.png"},
    {-99, 1180, 260, "button_s_blue.png"},  {-101, 1300, 260, "button_s.png"},
    {-100, 1148, 464, "button_h_blue.png"}, {-102, 1436, 288, "button.png"},
    {-103, 1520, 288, "button.png"},
};
inline constexpr int kPanelKeyFrames = 2;

// The fifty parameter levers (indices 39 to 88), in attach order: a vertical slider of the
// handle "handle_lever.png" over the track "lever.png" (1 frame each), track length 184,
// gearing 1.
struct Lever {
    int param;
    const char* name;
    int x, y;
};
inline constexpr int kFirstLeverIndex = 39;
inline constexpr const char* kLeverHandle = "handle_lever.png";
inline constexpr const char* kLeverTrack = "lever.png";
inline constexpr int kLeverTrackLength = 184;
inline constexpr Lever kLevers[] = {
    {Param::DCO1Octave, "DCO1 Octave", 36, 676},
    {Param::DCO1Waveform, "DCO1 Waveform", 116, 676},
    {Param::DCO1Feet16, "DCO1 16'", 196, 676},
    {Param::DCO1Feet8, "DCO1 8'", 276, 676},
    {Param::DCO1Feet4, "DCO1 4'", 356, 676},
    {Param::DCO1Feet2, "DCO1 2'", 436, 676},
    {Param::DCO1Level, "DCO1 Level", 516, 676},
    {Param::DCOMode, "DCO Mode", 604, 676},
    {Param::DCO2Octave, "DCO2 Octave", 692, 676},
    {Param::DCO2Waveform, "DCO2 Waveform", 772, 676},
    {Param::DCO2Feet16, "DCO2 16'", 852, 676},
    {Param::DCO2Feet8, "DCO2 8'", 932, 676},
    {Param::DCO2Feet4, "DCO2 4'", 1012, 676},
    {Param::DCO2Feet2, "DCO2 2'", 1092, 676},
    {Param::DCO2Level, "DCO2 Level", 1172, 676},
    {Param::DCO2Interval, "DCO2 Interval", 1252, 676},
    {Param::DCO2Detune, "DCO2 Detune", 1332, 676},
    {Param::NoiseLevel, "Noise Level", 1420, 676},
    {Param::VCFCutoff, "VCF Cutoff", 1508, 676},
    {Param::VCFResonance, "VCF Resonance", 1588, 676},
    {Param::VCFKbdTrack, "VCF KBD Track", 1668, 676},
    {Param::VCFEGPolarity, "VCF EG Polarity", 1748, 676},
    {Param::VCFEGIntensity, "VCF EG Intensity", 1828, 676},
    {Param::VCFTrigger, "VCF Trigger", 1908, 676},
    {Param::Chorus, "Chorus", 1996, 676},
    {Param::DEG1Attack, "DEG1 Attack", 36, 948},
    {Param::DEG1Decay, "DEG1 Decay", 116, 948},
    {Param::DEG1BreakPoint, "DEG1 Break Point", 196, 948},
    {Param::DEG1Slope, "DEG1 Slope", 276, 948},
    {Param::DEG1Sustain, "DEG1 Sustain", 356, 948},
    {Param::DEG1Release, "DEG1 Release", 436, 948},
    {Param::DEG2Attack, "DEG2 Attack", 524, 948},
    {Param::DEG2Decay, "DEG2 Decay", 604, 948},
    {Param::DEG2BreakPoint, "DEG2 Break Point", 684, 948},
    {Param::DEG2Slope, "DEG2 Slope", 764, 948},
    {Param::DEG2Sustain, "DEG2 Sustain", 844, 948},
    {Param::DEG2Release, "DEG2 Release", 924, 948},
    {Param::DEG3Attack, "DEG3 Attack", 1012, 948},
    {Param::DEG3Decay, "DEG3 Decay", 1092, 948},
    {Param::DEG3BreakPoint, "DEG3 Break Point", 1172, 948},
    {Param::DEG3Slope, "DEG3 Slope", 1252, 948},
    {Param::DEG3Sustain, "DEG3 Sustain", 1332, 948},
    {Param::DEG3Release, "DEG3 Release", 1412, 948},
    {Param::MGFrequency, "MG Frequency", 1500, 948},
    {Param::MGDelay, "MG Delay", 1580, 948},
    {Param::MGDCO, "MG DCO", 1660, 948},
    {Param::MGVCF, "MG VCF", 1740, 948},
    {Param::SeqClock, "Seq. Clock", 1830, 948},
    {Param::SeqPlayOnNote, "Seq. Play On Note", 1912, 948},
    {Param::SeqTranspose, "Seq. Transpose", 1994, 948},
};

// The number display's digit places and dots: top-left corners from the display's own, each one
// frame of its image in size; the green sets replace the normal ones when the display is green.
struct Offset {
    int x, y;
};
inline constexpr Offset kDigitPlaces[6] = {{14, 16}, {80, 16}, {194, 16}, {260, 16}, {384, 16}, {450, 16}};
inline constexpr Offset kDotPlaces[3] = {{59, 76}, {239, 76}, {495, 76}};
inline constexpr const char* kDigitImages[2] = {"digits.png", "digits_green.png"};
inline constexpr const char* kDotImages[2] = {"dot.png", "dot_green.png"};
inline constexpr int kDigitFrames = 15, kDotFrames = 2;

}  // namespace panelnumbers
