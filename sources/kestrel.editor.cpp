// The editor: the layout of the front panel, the displays' refresh and the window size.

#include <string>

#include "http.h"
#include "kestrel.controls.h"
#include "kestrel.h"
#include "kestrel.layout.h"

namespace {

// Builds the front panel when an editor window opens and keeps its displays current while that
// window stays open. createGraphics stores a callback that runs layoutEditor, which loads the
// images and attaches the controls at the places given in the Layout tables. Attach order is
// stacking order, so a later control lies over an earlier one. Some control pointers are kept in
// members, through which OnIdle and showTapeLoadDialog reach the panel between opening and
// OnUIClose.
IRECT toIRECT(const Layout::Rect& r)
{
    return IRECT(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                 static_cast<float>(r.bottom));
}

float fx(int v)
{
    return static_cast<float>(v);
}

const IText kVersionStyle(24.f, IColor(128, 255, 255, 255), kPanelFont, EAlign::Far, EVAlign::Middle);

}  // namespace

// Only stores the closure; no control exists until it runs. It captures this, so the instance must
// outlive the graphics that call it.
void Kestrel::createGraphics()
{
    mLayoutFunc = [this](IGraphics* ui) { layoutEditor(*ui); };
}

void Kestrel::layoutEditor(IGraphics& g)
{
    using namespace Layout;
    auto load = [&](const Image& image) { return g.LoadBitmap(image.file, image.frames, false, 0); };
    const IBitmap volume = load(kVolumeImage), handleV = load(kHandleVImage), handleH = load(kHandleHImage);
    const IBitmap menu = load(kMenuImage), mode = load(kModeImage), toggle = load(kSwitchImage);
    const IBitmap record = load(kRecordImage), handleLever = load(kHandleLeverImage), lever = load(kLeverImage);
    const IBitmap led = load(kLedImage), buttonRed = load(kButtonRedImage);
    // Compares addresses, not contents: the layout tables point at the same Image objects, so the
    // two switch images reuse the handles loaded above and any other image is loaded by its own
    // description.
    auto bitmapOf = [&](const Image* image) {
        if (image == &kModeImage) return mode;
        if (image == &kSwitchImage) return toggle;
        return load(*image);
    };

    // The file name doubles as the font's ID, so a text style finds this font only under that
    // name.
    g.LoadFont(kFontFile, kFontFile);
    g.EnableMouseOver(true);
    g.EnableTooltips(true);
    if (g.PlatformSupportsMultiTouch()) g.EnableMultiTouch(true);

    g.AttachBackground(kBackImage.file);
    g.AttachControl(new IQFSizeContextControl(toIRECT(kBounds), kWindowSizeTag), kNoTag, "");
    // The limits are set before Resize applies editorScale. At 0.25 the 2108 x 1200 panel measures
    // 527 x 300, at 2.0 it measures 4216 x 2400.
    g.SetScaleConstraints(0.25f, 2.0f);
    g.Resize(kWidth, kHeight, editorScale, true);

    // The graphics context owns what is attached to it; this member only borrows the control.
    infoDisplay = new IQFInfoDisplay(fx(kInfoDisplay.left), fx(kInfoDisplay.top));
    g.AttachControl(infoDisplay, kNoTag, "");
    g.AttachControl(new IQFPresetName(toIRECT(kPresetName)), kNoTag, "");
    numberDisplay = new IQFNumberDisplay(toIRECT(kNumberDisplay), kNumberDisplayTag);
    g.AttachControl(numberDisplay, kNoTag, "");
    g.AttachCornerResizer(new IQFCornerResizer(g.GetBounds(), fx(kCornerResizerSize)), EUIResizerMode::Scale, false);
    g.AttachControl(new IQFOptionMenu(fx(kOptionMenu.position.x), fx(kOptionMenu.position.y), menu, kOptionMenuTag),
                    kNoTag, "");

    // The horizontal flag picks both handle image and drag direction. The table's own handle
    // pointer is not read here, so it must agree with the flag for Slider::bounds() to match.
    auto slider = [&](const Slider& s) {
        g.AttachControl(new IQFSliderControl(fx(s.position.x), fx(s.position.y), fx(Slider::kTrackLength),
                                             s.horizontal ? handleH : handleV, IBitmap(), s.param,
                                             s.horizontal ? EDirection::Horizontal : EDirection::Vertical, 1.0),
                        kNoTag, "");
    };
    slider(kTuneSlider);
    g.AttachControl(new IQFKnobControl(fx(kVolumeKnob.position.x), fx(kVolumeKnob.position.y), volume, Param::Volume,
                                       EDirection::Vertical, 4.0),
                    kNoTag, "");
    for (const LedSwitch* s : kLedSwitches)
        g.AttachControl(new IQFLEDSwitch(toIRECT(s->bounds), s->param, led, s->ledRight), kNoTag, "");
    slider(kBendSlider);
    slider(kSeqFrequencySlider);
    g.AttachControl(
        new IQFSeqRecordSwitch(fx(kSeqRecordSwitch.position.x), fx(kSeqRecordSwitch.position.y), record, kSeqRecordTag),
        kNoTag, "");
    // Negating the button number keeps these tags apart from parameter indices: button 87 gets tag
    // -87, just below kSeqRecordTag at -86.
    for (const PanelKey& key : kPanelKeys)
        g.AttachControl(new IQFUtilityKick(fx(key.position.x), fx(key.position.y), -key.button, bitmapOf(key.image)),
                        kNoTag, "");
    for (const ImageControl* s : kSwitches)
        g.AttachControl(new IBSwitchControl(fx(s->position.x), fx(s->position.y), bitmapOf(s->image), s->tag), kNoTag,
                        "");
    slider(kModWheelToDCOSlider);
    slider(kModWheelToVCFSlider);
    slider(kVelocitySlider);
    const std::string version = std::string("v.") + VersionCheck::kOwnVersion;
    g.AttachControl(new ITextControl(toIRECT(kVersionLabel), version.c_str(), kVersionStyle, COLOR_TRANSPARENT, false),
                    kNoTag, "");

    // A reset request left from an earlier window would otherwise switch off the new switch at the
    // next idle tick.
    midiLearnActive = false;
    midiUnlearnMode = false;
    learnSwitchResetPending.store(false);
    midiLearnSwitch = new IQFSwitchMidiLearn(fx(kMidiLearnSwitch.position.x), fx(kMidiLearnSwitch.position.y),
                                             buttonRed, kMidiLearnTag);
    g.AttachControl(midiLearnSwitch, kNoTag, "");

    for (const Lever& l : kLevers)
        g.AttachControl(new IQFParamPanelControl(fx(l.position.x), fx(l.position.y), handleLever, lever, l.param),
                        kNoTag, "");

    tapeLoadDialog = new IQFTapeLoadDialog(fx(kTapeLoadDialog.left), fx(kTapeLoadDialog.top));
    g.AttachControl(tapeLoadDialog, kNoTag, "");
    // Stays attached but hidden until showTapeLoadDialog reveals it; being attached last, it then
    // covers the controls beneath.
    tapeLoadDialog->Hide(true);
}

// The null tests in OnIdle and showTapeLoadDialog rely on these pointers being cleared here.
void Kestrel::OnUIClose()
{
    Synth::OnUIClose();
    infoDisplay = nullptr;
    numberDisplay = nullptr;
    tapeLoadDialog = nullptr;
}

// Also called from the parameter dispatch, which host automation reaches on the audio thread:
// there it does nothing, since the main thread's idle tick redraws the displays anyway.
void Kestrel::OnIdle()
{
    if (onAudioThread()) return;
    IGraphics* ui = GetUI();
    // Returning before the take calls leaves requests untouched while no window is open.
    if (!ui || !ui->WindowIsOpen()) return;
    if (takeAllControlsDirty()) markAllControlsDirty();
    if (infoDisplay) infoDisplay->SetDirty(true, kNoValIdx);
    if (numberDisplay) numberDisplay->SetDirty(true, kNoValIdx);
    // The request is taken first, even when the pointer is null. SetDirty(false) redraws the
    // switch without triggering its action.
    if (takeLearnSwitchReset() && midiLearnSwitch) {
        midiLearnSwitch->SetValue(0.0);
        midiLearnSwitch->SetDirty(false);
    }
    sendPendingEditorValues();
}

void Kestrel::showTapeLoadDialog(File::Command command)
{
    IGraphics* ui = GetUI();
    if (!ui || !ui->WindowIsOpen() || !tapeLoadDialog) return;
    // The cast holds because layoutEditor assigns only this type to the member. The command is set
    // before the dialog becomes visible.
    static_cast<IQFTapeLoadDialog*>(tapeLoadDialog)->command = command;
    tapeLoadDialog->Hide(false);
}
