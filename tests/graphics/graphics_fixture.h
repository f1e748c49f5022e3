#pragma once
// Shared pieces of the graphics tests: a delegate that records what the editor sends, a
// scripted window stand-in, images written on the fly, and offscreen rendering.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGraphics.h"
#include "IGraphicsPlatform.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"
#include "OffscreenTarget.h"

namespace gfxtest {

// Parameters: 0 continuous 0..1 (default 0.25), 1 stepped 0..10 (default 5), 2 a switch.
enum TestParam { kContinuous = 0, kStepped = 1, kSwitch = 2, kNumTestParams };

class RecordingDelegate : public IEditorDelegate {
public:
    RecordingDelegate() : IEditorDelegate(kNumTestParams)
    {
        GetParam(kContinuous)->InitDouble("Continuous", 0.25, 0.0, 1.0, 0.001);
        GetParam(kStepped)->InitInt("Stepped", 5, 0, 10);
        GetParam(kSwitch)->InitBool("Switch", false);
    }

    void BeginInformHostOfParamChangeFromUI(int idx) override { log.push_back("begin " + std::to_string(idx)); }
    void SendParameterValueFromUI(int idx, double value) override
    {
        log.push_back("send " + std::to_string(idx));
        IEditorDelegate::SendParameterValueFromUI(idx, value);
    }
    void EndInformHostOfParamChangeFromUI(int idx) override { log.push_back("end " + std::to_string(idx)); }

    // The log with the sends between begin and end folded into one "send" each.
    std::vector<std::string> Gestures() const
    {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.rfind("send", 0) != 0 || out.empty() || out.back() != entry) out.push_back(entry);
        return out;
    }

    std::vector<std::string> log;
};

class ScriptedPlatform : public IGraphicsPlatform {
public:
    bool RequestResize(int w, int h) override
    {
        resizes.emplace_back(w, h);
        return true;
    }
    void ShowPopupMenu(IPopupMenu& menu, float x, float y, std::function<void(IPopupMenu*)> done) override
    {
        shownMenu = &menu;
        menuX = x;
        menuY = y;
        pendingMenu = std::move(done);
    }
    void SetKeyboardFocus(bool focus) override { focusChanges.push_back(focus); }
    void SetMouseCursor(ECursor cursor) override { cursors.push_back(cursor); }
    void Invalidate() override { ++invalidations; }
    bool PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction, const char*) override
    {
        if (fileAnswer.empty()) return false;
        fileName.Set(fileAnswer.c_str());
        path.Set(fileAnswer.substr(0, fileAnswer.find_last_of('/')).c_str());
        return true;
    }

    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void RequestClipboardText() override { ++pasteRequests; }

    // Answers the open menu the way the event loop would: after ShowPopupMenu has returned.
    void AnswerMenu(IPopupMenu* chosen)
    {
        auto done = std::move(pendingMenu);
        pendingMenu = nullptr;
        if (done) done(chosen);
    }

    std::vector<std::pair<int, int>> resizes;
    IPopupMenu* shownMenu = nullptr;
    float menuX = 0.f, menuY = 0.f;
    std::function<void(IPopupMenu*)> pendingMenu;
    std::vector<bool> focusChanges;
    std::vector<ECursor> cursors;
    int invalidations = 0;
    std::string fileAnswer;
    std::string clipboard;
    int pasteRequests = 0;
};

// A w x h image of frames stacked vertically, frame k filled with colours[k].
void WriteFrames(const std::string& path, int w, int frameH, const std::vector<IColor>& colours);

// The surface drawn at its window size; empty when no offscreen context exists here.
struct Render {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    IColor At(int x, int y) const
    {
        const std::uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
        return IColor(p[3], p[0], p[1], p[2]);
    }
};
OffscreenTarget* SharedTarget();  // null (test skipped) when EGL cannot make a context
bool RenderGraphics(IGraphics& g, Render& out);

// Greatest difference of any channel of any pixel; a size mismatch counts as 255.
int MaxChannelDifference(const Render& render, const std::vector<std::uint8_t>& rgba, int w, int h);

}  // namespace gfxtest

#define GFX_REQUIRE_GL()                                                                                               \
    do {                                                                                                               \
        if (!gfxtest::SharedTarget()) GTEST_SKIP() << "no offscreen OpenGL 3.3 context here";                          \
    } while (0)
