// Draws an editor offscreen into a PNG, with no X server:
//   kestrel-editor-render [--bundle DIR | --test-layout] [--scale S] OUT.png
//   kestrel-editor-render --help
//
// --bundle: the editor of the Kestrel built with this tool, standing for the bundle DIR
// (default: the bundle built beside it: its images, font and factory banks), opened as a host
// opens it through the VST 3 view, then shown at the scale given (default: the layout's own).
// --test-layout: a small panel of the layer's stock controls. The plug-in instance keeps its
// user files in a scratch folder.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "EditorLifecycle.h"
#include "IGraphics.h"
#include "IGraphicsPlatform.h"
#include "IPlugPaths.h"
#include "OffscreenTarget.h"
#include "kestrel.h"
#include "scratchhome.h"
#include "test_layout.h"

namespace {
namespace fs = std::filesystem;

// A window that is always there and grants every request.
class OffscreenWindow : public IGraphicsPlatform {
public:
    bool RequestResize(int, int) override { return true; }
    void ShowPopupMenu(IPopupMenu&, float, float, std::function<void(IPopupMenu*)>) override {}
    void SetKeyboardFocus(bool) override {}
    void SetMouseCursor(ECursor) override {}
    void Invalidate() override {}
    bool PromptForFile(WDL_String& fileName, WDL_String&, EFileAction, const char*) override
    {
        fileName.Set("");
        return false;
    }
};

constexpr const char* kUsage = "usage: kestrel-editor-render [--bundle DIR | --test-layout] [--scale S] OUT.png\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool draw(IGraphics& g, OffscreenTarget& target, const char* out)
{
    if (!target.Begin(g.WindowWidth(), g.WindowHeight()) || !g.CreateDrawContext()) return false;
    g.Draw();
    const bool written = WritePNG(out, target.ReadPixels(), target.Width(), target.Height());
    g.ReleaseDrawContext();
    return written;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string bundle;
#ifdef KESTREL_RENDER_BUNDLE
    bundle = KESTREL_RENDER_BUNDLE;
#endif
    bool testLayout = false;
    float scale = 0.f;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--bundle" && i + 1 < argc)
            bundle = argv[++i];
        else if (arg == "--test-layout")
            testLayout = true;
        else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtof(argv[++i], &end);
            if (!end || *end || !(scale > 0.f)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && !out)
            out = argv[i];
        else
            return usage();
    }
    if (!out) return usage();

    OffscreenTarget target;
    if (!target.Init()) {
        std::fprintf(stderr, "kestrel-editor-render: %s\n", target.Error().c_str());
        return 1;
    }
    OffscreenWindow window;

    if (testLayout) {
        TestLayoutDelegate delegate;
        IGraphics g(delegate, kTestLayoutWidth, kTestLayoutHeight);
        g.SetPlatform(&window);
        BuildTestLayout(g);
        if (scale > 0.f) g.Resize(g.Width(), g.Height(), scale, true);
        const bool ok = draw(g, target, out);
        g.SetPlatform(nullptr);
        if (!ok) std::fprintf(stderr, "kestrel-editor-render: cannot draw into %s\n", out);
        return ok ? 0 : 1;
    }

    const fs::path resources = fs::path(bundle) / "Contents" / "Resources";
    if (bundle.empty() || !fs::is_directory(resources)) {
        std::fprintf(stderr, "kestrel-editor-render: no bundle resources at '%s'\n", resources.c_str());
        return 1;
    }
    const kestreltools::ScratchHome home("kestrel-editor-render");
    if (!home.ok()) {
        std::fprintf(stderr, "kestrel-editor-render: no scratch folder\n");
        return 1;
    }
    // The instance stands for the bundle's own: its factory banks come from there. The folder
    // holding the bundle, however the bundle's name ends ("Kestrel.vst3/").
    fs::path bundlePath = fs::absolute(bundle).lexically_normal();
    if (!bundlePath.has_filename()) bundlePath = bundlePath.parent_path();
    SetPluginPathForLinkedCode(bundlePath.parent_path().c_str());
    std::unique_ptr<Kestrel> plugin(MakePlug(InstanceInfo{}));
    if (!plugin) {
        std::fprintf(stderr, "kestrel-editor-render: no plug-in instance\n");
        return 1;
    }
    // As a host's initialisation does: every parameter through the dispatch once.
    plugin->OnParamReset(kReset);
    // Opened as the VST 3 view opens it, in a window that is the offscreen target.
    std::unique_ptr<IGraphics> g = OpenEditor(
        *plugin,
        [&](IGraphics& graphics) {
            graphics.SetPlatform(&window);
            return true;
        },
        (resources.string() + "/").c_str());
    if (!g) {
        std::fprintf(stderr, "kestrel-editor-render: the plug-in made no editor\n");
        return 1;
    }
    if (scale > 0.f) g->Resize(g->Width(), g->Height(), scale, true);
    const bool ok = draw(*g, target, out);
    CloseEditor(*plugin, g, [&] { g->SetPlatform(nullptr); });
    if (!ok) std::fprintf(stderr, "kestrel-editor-render: cannot draw into %s\n", out);
    return ok ? 0 : 1;
}
