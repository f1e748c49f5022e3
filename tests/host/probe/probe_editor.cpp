/*
 * Draws the probe's window and turns mouse actions into parameter changes. installEditor just
 * stores two functions on the delegate: one creates the graphics, the other attaches the controls.
 * Knob, menu button and entry box are tied to a parameter by index, while the plain buttons carry
 * an action that runs when a click marks them dirty. The stored functions and two of the actions
 * keep a reference to the delegate, so it must outlive the window.
 */
#include "probe_editor.h"

#include <string>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"

namespace probe {
namespace {
IRECT rect(int x, int y, int w, int h)
{
    return IRECT::MakeXYWH(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
}

class Knob final : public IKnobControlBase {
public:
    Knob() : IKnobControlBase(rect(kKnobX, kKnobY, kKnobW, kKnobH), kGain) {}
    void Draw(IGraphics& g) override
    {
        g.FillRect(IColor(255, 40, 40, 40), mRECT);
        IRECT level = mRECT;
        // The top edge rises from the bottom with the value: at 0.5 the level starts at 120 - 50 =
        // 70.
        level.T = mRECT.B - static_cast<float>(GetValue()) * mRECT.H();
        g.FillRect(IColor(255, 200, 160, 40), level);
    }
};

class MenuButton final : public IControl {
public:
    MenuButton() : IControl(rect(kMenuX, kMenuY, kMenuW, kMenuH), kMode)
    {
        mMenu.AddItem("Low");
        mMenu.AddItem("Mid");
        mMenu.AddItem("High");
    }
    void OnMouseDown(float x, float y, const IMouseMod&) override
    {
        GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y));
    }
    void OnPopupMenuSelection(IPopupMenu* menu, int) override
    {
        // A menu closed without a choice leaves the value as it is.
        if (!menu || menu->GetChosenItemIdx() < 0) return;
        // Three items map to 0, 0.5 and 1, so the divisor is the item count less one.
        SetValue(menu->GetChosenItemIdx() / 2.0);
        SetDirty(true);
    }
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 60, 90, 140), mRECT); }

private:
    IPopupMenu mMenu;
};

class Entry final : public IControl {
public:
    Entry() : IControl(rect(kEntryX, kEntryY, kEntryW, kEntryH), kSteps) {}
    void OnMouseDown(float, float, const IMouseMod&) override { GetUI()->PromptUserInput(*this, mRECT); }
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 90, 90, 90), mRECT); }
};

class Button final : public IControl {
public:
    Button(const IRECT& r, IActionFunction action) : IControl(r, std::move(action)) {}
    void OnMouseDown(float, float, const IMouseMod&) override { SetDirty(true); }
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 120, 60, 60), mRECT); }
};

void setFromEditor(IEditorDelegate& d, int param, double normalized)
{
    // Begin and end bracket the change so that the host sees it as one gesture.
    d.BeginInformHostOfParamChangeFromUI(param);
    d.SendParameterValueFromUI(param, normalized);
    d.EndInformHostOfParamChangeFromUI(param);
}
}  // namespace

void installEditor(IEditorDelegate& delegate)
{
    delegate.mMakeGraphicsFunc = [&delegate] { return MakeGraphics(delegate, kEditorWidth, kEditorHeight, 60, 1.f); };
    delegate.mLayoutFunc = [&delegate](IGraphics* g) {
        g->AttachControl(new Knob());
        g->AttachControl(new MenuButton());
        g->AttachControl(new Entry());
        g->AttachControl(new Button(rect(kAskX, kAskY, kAskW, kAskH), [&delegate](IControl* c) {
            const EMsgBoxResult r = c->GetUI()->ShowMessageBox("Switch on?", "Probe", kMsgBoxYesNo);
            setFromEditor(delegate, kSwitch, r == kMsgBoxResultYes ? 1.0 : 0.0);
        }));
        g->AttachControl(new Button(rect(kGrowX, kGrowY, kGrowW, kGrowH),
                                    [](IControl* c) { c->GetUI()->Resize(kEditorWidth, kEditorHeight, 1.5f); }));
        g->AttachControl(new Button(rect(kFileX, kFileY, kFileW, kFileH), [&delegate](IControl* c) {
            WDL_String name, folder;
            if (!c->GetUI()->PromptForFile(name, folder, EFileAction::Open, "fxp")) return;
            const std::string path = name.Get();
            // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the
            // whole name.
            const std::string base = path.substr(path.find_last_of('/') + 1);
            // A name such as abc.fxp has 7 characters, so 0.7 is sent and Steps becomes 7.
            setFromEditor(delegate, kSteps, static_cast<double>(base.size()) / 10.0);
        }));
    };
}
}  // namespace probe
