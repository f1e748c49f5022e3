// Controllers from a MIDI stream reach the instrument through the ids the MIDI mapping names,
// as a host delivers them: the bend wheel bends, the modulation wheel modulates.

#include <algorithm>
#include <cmath>

#include "../ardour/tone_analysis.h"
#include "render_support.h"

using namespace rendertest;
using kestrelrender::MidiEvent;

namespace {
constexpr double kRate = 48000.0;
constexpr uint8_t kNote = 69;  // A4: the 8' footage sounds 440 Hz
constexpr int64_t kFrames = 48000;
constexpr uint32_t kModWheelToDco = 58;

// The note held for the whole render, after the given controller messages at frame 0.
std::vector<double> heldNote(const std::vector<MidiEvent>& controllers, const std::vector<vst3host::ParamPoint>& sound)
{
    auto plugin = runningKestrel(kRate, 512);
    EXPECT_TRUE(plugin);
    if (!plugin) return {};
    std::vector<MidiEvent> events = controllers;
    events.push_back({0, 0x90, kNote, 100});
    auto changes = kestrelrender::defaultParameters(*plugin);
    changes.insert(changes.end(), sound.begin(), sound.end());
    kestrelrender::RenderSettings settings;
    settings.rate = kRate;
    settings.block = 512;
    settings.frames = kFrames;
    const auto audio = kestrelrender::render(*plugin, events, settings, changes);
    // Past the attack.
    return std::vector<double>(audio.left.begin() + 9600, audio.left.end());
}

// The 8' partial's frequency in consecutive windows.
std::vector<double> pitchTrack(const std::vector<double>& x, double around)
{
    constexpr size_t kWindow = 4096;
    std::vector<double> out;
    for (size_t at = 0; at + kWindow <= x.size(); at += kWindow)
        out.push_back(tone::refinePeak(std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(at),
                                                           x.begin() + static_cast<std::ptrdiff_t>(at + kWindow)),
                                       around, 60.0, kRate));
    return out;
}

double spreadInCents(const std::vector<double>& track)
{
    const auto [lo, hi] = std::minmax_element(track.begin(), track.end());
    return tone::centsBetween(*hi, *lo);
}
}  // namespace

TEST(RenderControllers, PitchBendFromTheStreamBendsByTheBendRange)
{
    const auto centre = heldNote({{0, 0xE0, 0x00, 0x40}}, {});
    const auto up = heldNote({{0, 0xE0, 0x7F, 0x7F}}, {});
    const auto down = heldNote({{0, 0xE0, 0x00, 0x00}}, {});
    ASSERT_FALSE(centre.empty());
    // The default bend range is 2 semitones.
    const double f = tone::refinePeak(centre, 440.0, 10.0, kRate);
    EXPECT_NEAR(tone::centsBetween(f, 440.0), 0.0, 3.0);
    EXPECT_NEAR(tone::centsBetween(tone::refinePeak(up, 440.0 * std::pow(2.0, 2.0 / 12), 10.0, kRate), f), 200.0, 3.0);
    EXPECT_NEAR(tone::centsBetween(tone::refinePeak(down, 440.0 * std::pow(2.0, -2.0 / 12), 10.0, kRate), f), -200.0,
                3.0);
}

TEST(RenderControllers, ModulationWheelFromTheStreamModulatesThePitch)
{
    const std::vector<vst3host::ParamPoint> wheelToPitch = {{kModWheelToDco, 0, 1.0}};
    const auto still = pitchTrack(heldNote({{0, 0xB0, 1, 0}}, wheelToPitch), 440.0);
    const auto wheel = pitchTrack(heldNote({{0, 0xB0, 1, 127}}, wheelToPitch), 440.0);
    ASSERT_FALSE(still.empty());
    EXPECT_LT(spreadInCents(still), 2.0);
    EXPECT_GT(spreadInCents(wheel), 20.0);
}
