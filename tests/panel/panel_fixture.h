#pragma once
// Editor tests: an instance with its front panel laid out in a graphics context that has a
// scripted window and scripted dialogs, drawn offscreen on request.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EditorLifecycle.h"
#include "graphics_fixture.h"
#include "kestrel.controls.h"
#include "play_fixture.h"
#include "recording_dialogs.h"

// Rectangles in failure messages as numbers.
inline void PrintTo(const IRECT& r, std::ostream* out)
{
    *out << "(" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << ")";
}

namespace editortest {

// Remembers what each file dialog was opened with, and answers from a script.
class FilePlatform : public gfxtest::ScriptedPlatform {
public:
    struct Prompt {
        std::string fileName, folder, extensions;
        EFileAction action;
    };
    bool PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* ext) override
    {
        prompts.push_back({fileName.Get(), path.Get(), ext ? ext : "", action});
        return ScriptedPlatform::PromptForFile(fileName, path, action, ext);
    }
    // With answerLater, dialogs that may answer later do, at AnswerLater (a save dialog that
    // leaves the host's loop running).
    void PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action, const char* ext,
                           FileChosen done) override
    {
        if (!answerLater) {
            ScriptedPlatform::PromptForFileThen(fileName, path, action, ext, std::move(done));
            return;
        }
        prompts.push_back({fileName.Get(), path.Get(), ext ? ext : "", action});
        pending = std::move(done);
    }
    void AnswerLater()
    {
        WDL_String file(fileAnswer.c_str()), folder(fileAnswer.substr(0, fileAnswer.find_last_of('/')).c_str());
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done(file, folder);
    }
    std::vector<Prompt> prompts;
    bool answerLater = false;
    FileChosen pending;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDialogs(&dialogs);
        k = std::make_unique<play::TestKestrel>();
        k->prepare();
    }
    void TearDown() override
    {
        closeEditor();
        k.reset();
        SetDialogs(nullptr);
    }

    // The editor layer's opening when the host opens the window, in the scripted window.
    IGraphics& openEditor()
    {
        closeEditor();
        ui = OpenEditor(
            *k,
            [&](IGraphics& g) {
                g.SetPlatform(&platform);
                return true;
            },
            KESTREL_RESOURCES_DIR "/");
        EXPECT_TRUE(ui) << "the plug-in made no editor";
        return *ui;
    }
    void closeEditor()
    {
        CloseEditor(*k, ui, [&] { ui->SetPlatform(nullptr); });
    }

    // Clicks at a point in layout units.
    void click(float x, float y, IMouseMod mod = IMouseMod(true))
    {
        const float s = ui->GetDrawScale();
        ui->OnMouseDown(x * s, y * s, mod);
        ui->OnMouseUp(x * s, y * s, mod);
    }
    void clickCentre(const IControl& c, IMouseMod mod = IMouseMod(true))
    {
        click(c.GetRECT().MW(), c.GetRECT().MH(), mod);
    }

    template <typename Control>
    std::vector<Control*> controlsOf()
    {
        std::vector<Control*> found;
        for (int i = 0; i < ui->NControls(); ++i)
            if (auto* c = dynamic_cast<Control*>(ui->GetControl(i))) found.push_back(c);
        return found;
    }
    IControl* controlBoundTo(int paramIdx)
    {
        for (int i = 0; i < ui->NControls(); ++i)
            if (ui->GetControl(i)->GetParamIdx() == paramIdx) return ui->GetControl(i);
        return nullptr;
    }

    play::ScratchHome home{"kestrel-editor"};
    RecordingDialogs dialogs;
    FilePlatform platform;
    std::unique_ptr<play::TestKestrel> k;
    std::unique_ptr<IGraphics> ui;
};

}  // namespace editortest
