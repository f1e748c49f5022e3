#pragma once

// The front panel's artwork: the images of the controls and the printed background.

#include <cairo.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "kestrel.layout.h"

namespace artwork {

// What the panel prints beside a parameter lever: its panel number and its name as the
// parameter table gives it.
struct LeverLegend {
    int param;
    int group = 0, digit = 0;  // the panel number
    std::string name;
};

// What the background needs to know of the instrument.
struct PanelText {
    std::vector<LeverLegend> levers;  // in the order of Layout::kLevers
    std::string version;              // "v.2.4.3"
};

// Colours shared by the background and the controls.
namespace palette {
inline constexpr Colour kPanel = rgb(0x232428);
inline constexpr Colour kPanelDark = rgb(0x17181b);
inline constexpr Colour kLegend = rgb(0xe8e4da);
inline constexpr Colour kLegendDim = rgb(0x9c9ca3);
inline constexpr Colour kRule = rgb(0x4a4b52);
inline constexpr Colour kKeyGrey = rgb(0xc8c3b6);
inline constexpr Colour kKeyBlue = rgb(0x3f74c4);
inline constexpr Colour kKeyRed = rgb(0xc8433c);
inline constexpr Colour kLedRed = rgb(0xff3a2e);
inline constexpr Colour kLedGreen = rgb(0x3cff78);
inline constexpr Colour kLedAmber = rgb(0xffb52e);
}  // namespace palette

// The accent colour of a parameter group (1 to 8), shared by the keypad and the levers.
Colour groupColour(int group);

// One control image, all frames stacked, at its design size; throws for an unknown file.
cairo_surface_t* drawImage(const Layout::Image& image);
// The background, 2108 x 1200, opaque.
cairo_surface_t* drawBackground(const PanelText& text);

}  // namespace artwork
