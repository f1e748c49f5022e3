// Draws every image the editor loads into a folder, at design size:
//   make-artwork FOLDER [--panel PICTURE]
// With --panel it also writes a picture of the whole panel: the background with each
// control drawn at its place as the editor opens it with the default program.
//
// The legends of the levers come from the plug-in's own parameter table and panel numbers,
// read from an instance whose user folders lie in a scratch folder.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "artwork.h"
#include "kestrel.h"
#include "scratchhome.h"

namespace {

namespace fs = std::filesystem;
using namespace artwork;

// Turns the plug-in's layout and parameters into picture files. The main function checks the
// arguments, loads the faces, creates an instance inside a scratch folder and collects the lever
// legends from it, in the order of the lever table, which the background drawing relies on. It
// then draws and writes the control images and the background, keeping the surfaces so that the
// optional panel picture can be composed from them. Exceptions derived from std::exception end the
// run with a message and exit code 1, after files written earlier have already reached the folder.
PanelText panelText(const Kestrel& kestrel)
{
    PanelText panel;
    panel.version = std::string("v.") + KESTREL_VERSION;
    for (const Layout::Lever& lever : Layout::kLevers) {
        LeverLegend legend;
        legend.param = lever.param;
        legend.name = kestrel.GetParam(lever.param)->GetName();
        for (int g = 1; g <= 8; ++g)
            for (int d = 1; d <= 8; ++d)
                if (Kestrel::getPanelParamIdx(g, d) == lever.param) legend.group = g, legend.digit = d;
        if (legend.group == 0) throw std::runtime_error(legend.name + " has no panel number");
        panel.levers.push_back(legend);
    }
    return panel;
}

// Owns the surfaces put into it and destroys them when it goes out of scope, also when an
// exception ends the run halfway.
struct Surfaces {
    std::map<const Layout::Image*, cairo_surface_t*> images;
    cairo_surface_t* back = nullptr;
    ~Surfaces()
    {
        for (auto& [image, s] : images) cairo_surface_destroy(s);
        if (back) cairo_surface_destroy(back);
    }
};

// Shows one frame of a strip with its corner at x, y. The image must already be in the map, as
// at() throws otherwise.
void drawFrame(cairo_t* cr, Surfaces& s, const Layout::Image& image, int frame, double x, double y)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, y, image.width, image.frameHeight);
    // A cairo clip can only shrink, so it is undone by the restore; without that the next control
    // would be cut to this one's box.
    cairo_clip(cr);
    // The strip is shifted up until the wanted frame meets the clip: frame 2 of height 40 puts the
    // strip's origin at y - 80.
    cairo_set_source_surface(cr, s.images.at(&image), x, y - frame * image.frameHeight);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The handle's top-left corner on a slider's track for a normalised value (1 at the top).
Layout::Point handlePlace(const Layout::Rect& track, const Layout::Image& handle, bool horizontal, double n)
{
    // The corner can travel the track's length less the handle's, and adding 0.5 rounds to the
    // nearest unit.
    if (horizontal) return {track.left + static_cast<int>((track.width() - handle.width) * n + 0.5), track.top};
    // The value is inverted because y grows downwards: a track of 200 with a handle of 40 and n =
    // 0.25 puts the handle 120 below the top.
    return {track.left, track.top + static_cast<int>((track.height() - handle.frameHeight) * (1 - n) + 0.5)};
}

// Composes from back to front and borrows the surfaces, so those in s remain the caller's.
void writePanel(Surfaces& s, const Kestrel& kestrel, const PanelText& panel, const std::string& path)
{
    using namespace Layout;
    cairo_surface_t* surface = newSurface(kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, s.back, 0, 0);
    cairo_paint(cr);
    auto normalised = [&](int param) { return kestrel.GetParam(param)->GetNormalized(); };

    text(cr, Face::Regular, 24, kInfoDisplay.left, (kInfoDisplay.top + kInfoDisplay.bottom) / 2.0, Align::Left,
         "CHORD: 0 NOTES  |  TEMPO: 120   |  SEQUENCER: 0 STEPS", rgb(0xffffff, 96 / 255.0));
    text(cr, Face::Regular, 24, kPresetName.left, (kPresetName.top + kPresetName.bottom) / 2.0, Align::Left,
         kestrel.GetPresetName(kestrel.GetCurrentPresetIdx()), rgb(0xffffff, 96 / 255.0));
    text(cr, Face::Regular, 24, kVersionLabel.right, (kVersionLabel.top + kVersionLabel.bottom) / 2.0, Align::Right,
         panel.version, rgb(0xffffff, 0.5));

    drawFrame(cr, s, kMenuImage, 0, kOptionMenu.position.x, kOptionMenu.position.y);
    for (const Slider* slider : kSliders) {
        const Point p = handlePlace(slider->bounds(), *slider->handle, slider->horizontal, normalised(slider->param));
        drawFrame(cr, s, *slider->handle, 0, p.x, p.y);
    }
    // Uses the same even spread as the pointer angles in drawKnob: with 31 frames a value of 0.5
    // gives 15.5, cut to frame 15, the upright one.
    const int knobFrame = static_cast<int>(normalised(Param::Volume) * (kVolumeImage.frames - 1) + 0.5);
    drawFrame(cr, s, kVolumeImage, knobFrame, kVolumeKnob.position.x, kVolumeKnob.position.y);
    // Switches that are off need no drawing, since the background already shows the dark lamp.
    for (const LedSwitch* led : kLedSwitches)
        if (kestrel.GetParam(led->param)->Value() >= 0.5)
            drawFrame(cr, s, kLedImage, 0, led->led().left, led->led().top);
    drawFrame(cr, s, kRecordImage, 0, kSeqRecordSwitch.position.x, kSeqRecordSwitch.position.y);
    for (const PanelKey& key : kPanelKeys) drawFrame(cr, s, *key.image, 0, key.position.x, key.position.y);
    for (const ImageControl* sw : kSwitches)
        drawFrame(cr, s, *sw->image, normalised(sw->tag) >= 0.5 ? 1 : 0, sw->position.x, sw->position.y);
    drawFrame(cr, s, kButtonRedImage, 0, kMidiLearnSwitch.position.x, kMidiLearnSwitch.position.y);
    drawFrame(cr, s, kLearnImage, 0, kMidiLearnSwitch.indicatorRect().left, kMidiLearnSwitch.indicatorRect().top);

    // The number display as it opens: program 1-1 in Poly play.
    const int codes[6] = {1, 1, PanelGlyph::Blank, PanelGlyph::Poly, PanelGlyph::Blank, PanelGlyph::Blank};
    // Legacy mode selects the red digits and dots, otherwise the green ones are shown.
    const bool legacy = kestrel.GetParam(Param::LegacyMode)->Bool();
    for (int place = 0; place < 6; ++place)
        drawFrame(cr, s, legacy ? kDigitsImage : kDigitsGreenImage, digitFrame(codes[place]), digitRect(place).left,
                  digitRect(place).top);
    for (int dot = 0; dot < 3; ++dot)
        drawFrame(cr, s, legacy ? kDotImage : kDotGreenImage, 0, dotRect(dot).left, dotRect(dot).top);

    // The levers as "Show All Parameters" shows them.
    for (const Lever& lever : kLevers) {
        const Rect b = lever.bounds();
        drawFrame(cr, s, kLeverImage, 0, b.left + (b.width() - kLeverImage.width) / 2.0,
                  b.top + (b.height() - kLeverImage.frameHeight) / 2.0);
        // The handle goes over the track, and the value text below goes over the handle's centre.
        const Point p = handlePlace(b, kHandleLeverImage, false, normalised(lever.param));
        drawFrame(cr, s, kHandleLeverImage, 0, p.x, p.y);
        WDL_String value;
        kestrel.GetParam(lever.param)->GetDisplay(value);
        text(cr, Face::Regular, 30, p.x + kHandleLeverImage.width / 2.0, p.y + kHandleLeverImage.frameHeight / 2.0,
             Align::Centre, value.Get(), rgb(0xe0d0c0));
    }
    cairo_destroy(cr);
    writePng(surface, path);
    cairo_surface_destroy(surface);
}

}  // namespace

// Returns 0 on success, 1 when the work fails and 2 for unusable arguments.
int main(int argc, char** argv)
{
    std::string folder, panelPath;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        const std::string arg = argv[i];
        // A trailing --panel without a path fails this test, and its leading dash then makes the
        // command line unusable, as does a second folder.
        if (arg == "--panel" && i + 1 < argc)
            panelPath = argv[++i];
        else if (folder.empty() && !arg.empty() && arg[0] != '-')
            folder = arg;
        else
            usable = false;
    }
    if (!usable || folder.empty()) {
        std::fprintf(stderr, "usage: make-artwork FOLDER [--panel PICTURE]\n");
        return 2;
    }
    try {
        // Comes before any drawing, because even the layout of some legends depends on measured
        // text.
        loadFaces(KESTREL_ROBOTO_DIR);
        // Declared ahead of the instance, so the folder exists when the instance starts and is
        // destroyed after it.
        const kestreltools::ScratchHome scratch("kestrel-artwork");
        if (!scratch.ok()) throw std::runtime_error("no scratch folder");
        std::unique_ptr<Kestrel> kestrel(MakePlug(InstanceInfo{}));
        if (!kestrel) throw std::runtime_error("no instance");
        const PanelText panel = panelText(*kestrel);

        fs::create_directories(folder);
        Surfaces surfaces;
        for (const Layout::Image* image : Layout::kImages) {
            // The background needs the legends and is written as JPEG, so it is handled after the
            // loop; drawImage has no branch for it and would throw.
            if (image == &Layout::kBackImage) continue;
            // Stored before it is written, so that a failed write still leaves the surface with an
            // owner.
            surfaces.images[image] = drawImage(*image);
            writePng(surfaces.images[image], (fs::path(folder) / image->file).string());
        }
        surfaces.back = drawBackground(panel);
        writeJpeg(surfaces.back, (fs::path(folder) / Layout::kBackImage.file).string());
        if (!panelPath.empty()) writePanel(surfaces, *kestrel, panel, panelPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-artwork: %s\n", e.what());
        // Leaving the try block has already destroyed the surfaces and the instance, so the faces
        // go last here as on success.
        releaseFaces();
        return 1;
    }
    releaseFaces();
    return 0;
}
