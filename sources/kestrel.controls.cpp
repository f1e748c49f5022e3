// Window size, sliders and knob.

#include <cmath>
#include <cstdio>

#include "kestrel.controls.h"
#include "kestrel.h"

namespace {
// The six sizes take positions 0 to 5 and the separator counts as position 6, so this follows the
// order in which OnInit fills the menu.
constexpr int kSaveWindowSizeItem = 7;
}  // namespace

// The table is indexed by the enum's order. Size100 gives 0.5, which shows the 2108 x 1200 design
// at 1054 x 600. A negative value becomes a large unsigned one, so it also fails the bounds test
// and gives 0.
float guiScale(GUI::GUISize size)
{
    static constexpr float scales[] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};
    const auto index = static_cast<unsigned>(size);
    return index < std::size(scales) ? scales[index] : 0.0f;
}

void Kestrel::resizeUI(GUI::GUISize size)
{
    // The qualified name picks the base class's version, which takes a scale instead of a menu
    // size.
    Synth::resizeUI(guiScale(size));
}

IQFSizeContextControl::IQFSizeContextControl(const IRECT& bounds, int identifier)
    : IControl(bounds, identifier)
    , menu("", 0, false)
{
}

void IQFSizeContextControl::OnInit()
{
    static const char* const sizes[] = {"Set Windows Size to 50%",  "Set Windows Size to 75%",
                                        "Set Windows Size to 100%", "Set Windows Size to 200%",
                                        "Set Windows Size to 400%", "Set Windows Size to 800%"};
    // Each position must equal its GUISize value, since the selection handler casts the one to the
    // other.
    for (int i = 0; i < 6; ++i) menu.AddItem(sizes[i], i);
    menu.AddSeparator();
    menu.AddItem("Save Window Size");
}

void IQFSizeContextControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (!mod.R || GetParamIdx() != EditorTag::SizeContext) return;
    // The empty rectangle opens the menu right at the pointer.
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y), 0);
    SetDirty(true);
}

void IQFSizeContextControl::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    // A menu closed without a choice arrives here as a null pointer.
    if (!chosen || GetParamIdx() != EditorTag::SizeContext) return;
    auto& synth = static_cast<Synth&>(*GetDelegate());
    const int item = chosen->GetChosenItemIdx();
    if (item <= 5) {
        synth.resizeUI(static_cast<GUI::GUISize>(item));
    } else if (item == kSaveWindowSizeItem) {
        // Anything but 0 means that the settings were not saved; the return then skips the success
        // message.
        if (synth.saveConfig(File::SaveWindowSize) != 0) {
            GetUI()->ShowMessageBox(DumpMessages::kCannotSave, DumpMessages::kErrorCaption, kMsgBoxOK);
            return;
        }
        WDL_String text;
        text.AppendFormatted(1024, "The current window size was saved to the INI configuration file:\n%s",
                             synth.iniPath.Get());
        GetUI()->ShowMessageBox(text.Get(), "Save Window Size", kMsgBoxOK);
    }
}

IQFCornerResizer::IQFCornerResizer(const IRECT& graphicsBounds, float size)
    : ICornerResizerControl(graphicsBounds, size)
{
}

void IQFCornerResizer::Draw(IGraphics& g)
{
    // A drag can outrun the pointer's position over the corner, so resizing in progress keeps the
    // highlight as well.
    const IColor& color = GetMouseIsOver() || g.GetResizingInProcess() ? highlightColor : normalColor;
    const IRECT& r = GetRECT();
    g.FillTriangle(color, r.L, r.B, r.R, r.T, r.R, r.B);
}

IQFSliderControl::IQFSliderControl(float x, float y, float trackLength, const IBitmap& handle, const IBitmap& track,
                                   int paramIdx, EDirection dir, double gearing)
    : IBSliderControl(x, y, trackLength, handle, track, paramIdx, dir, gearing)
    , paramIndex(paramIdx)
{
    SetHideCursorOnDrag(false);
}

void IQFSliderControl::OnInit()
{
    // Fetched here and not in the constructor, because a control has no delegate until it is
    // attached. The cast goes through Kestrel to reach its Synth base.
    plugin = static_cast<Synth*>(static_cast<Kestrel*>(GetDelegate()));
}

void IQFSliderControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver(x, y, mod);
    if (paramIndex == Param::Tune && plugin) {
        // Asked for again at each hover, so the tooltip follows a change of tuning; without a name
        // it is cleared.
        const char* name = plugin->getTuningName();
        SetTooltip(name ? name : "");
    }
}

IQFKnobControl::IQFKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
    : IBKnobControl(x, y, bitmap, paramIdx, dir, gearing)
{
    SetHideCursorOnDrag(false);
}
