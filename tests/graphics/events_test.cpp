// Event routing with synthetic events: capture, gestures, drags, wheel, double clicks, hit
// testing, mouse over, the corner resizer.
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// Records the events it receives.
class Probe : public IControl {
public:
    explicit Probe(const IRECT& r, int paramIdx = kNoParameter) : IControl(r, paramIdx) {}
    void Draw(IGraphics&) override {}
    void OnMouseDown(float x, float y, const IMouseMod& mod) override
    {
        events.push_back(std::string(mod.R ? "rdown " : "down ") + pos(x, y));
    }
    void OnMouseUp(float x, float y, const IMouseMod&) override { events.push_back("up " + pos(x, y)); }
    void OnMouseDrag(float x, float y, float, float, const IMouseMod&) override
    {
        events.push_back("drag " + pos(x, y));
    }
    void OnMouseOver(float x, float y, const IMouseMod& mod) override
    {
        // The base class keeps the state behind GetMouseIsOver, so it has to be called before the
        // event is recorded.
        IControl::OnMouseOver(x, y, mod);
        events.push_back("over");
    }
    void OnMouseOut() override
    {
        IControl::OnMouseOut();
        events.push_back("out");
    }
    // Coordinates are cut to whole numbers, which keeps the expected strings free of rounding.
    static std::string pos(float x, float y) { return std::to_string(int(x)) + "," + std::to_string(int(y)); }
    std::vector<std::string> events;
};

// Each test builds its own editor of 400 x 300 layout units, so parameters, logs and scale start
// afresh.
struct Editor {
    RecordingDelegate delegate;
    ScriptedPlatform platform;
    IGraphics g{delegate, 400, 300, 60, 1.f};
    Editor() { g.SetPlatform(&platform); }
    // The platform is a member here, so it is taken off the graphics before the members are
    // destroyed.
    ~Editor() { g.SetPlatform(nullptr); }
    // Returns the control with its own type, so a test can create and attach it in one expression.
    // The tests do not delete what they attach.
    template <class C>
    C* attach(C* control)
    {
        g.AttachControl(control);
        return control;
    }
    IParam& param(int idx) { return *delegate.GetParam(idx); }
};

// A bitmap-less slider: a 20 x 200 track with a 20 x 20 handle; a 40 x 40 knob.
IBitmap handleOf(int w, int h)
{
    auto pixels = std::make_shared<BitmapPixels>();
    pixels->width = w;
    pixels->height = h;
    // Four bytes per pixel, all 255: opaque white.
    pixels->rgba.assign(size_t(w) * h * 4, 255);
    return IBitmap(pixels, 1, false);
}

// The track covers y to y + 200 and the handle is 20 high, so the handle's centre travels 180
// units, from y + 10 to y + 190.
IBSliderControl* slider(Editor& e, int paramIdx, float x = 100.f, float y = 50.f)
{
    auto* s = e.attach(new IBSliderControl(x, y, 200.f, handleOf(20, 20), IBitmap(), paramIdx));
    s->SetHideCursorOnDrag(false);
    s->SetGearing(1.0);
    return s;
}

// The arguments are the left button, the right button, shift and control, in that order.
const IMouseMod kLeft(true), kRight(false, true), kShift(true, false, true), kNone;
}  // namespace

// Where controls overlap, the one attached last gets the press. It then keeps the pointer: the
// drag and the release at 300,200 lie outside its rectangle and over the control below, which must
// see nothing.
TEST(Events, PressCapturesTheControlUntilReleaseWhereverThePointerGoes)
{
    Editor e;
    auto* below = e.attach(new Probe(IRECT(0, 0, 400, 300)));
    auto* top = e.attach(new Probe(IRECT(10, 10, 50, 50)));
    e.g.OnMouseDown(20, 20, kLeft);
    e.g.OnMouseDrag(300, 200, 280, 180, kLeft);
    e.g.OnMouseUp(300, 200, kLeft);
    EXPECT_EQ(top->events, (std::vector<std::string>{"down 20,20", "drag 300,200", "up 300,200"}));
    EXPECT_TRUE(below->events.empty());
    EXPECT_EQ(e.g.GetCapturedControl(), nullptr);

    // Window pixels become layout units.
    top->events.clear();
    e.g.Resize(400, 300, 2.f, false);
    // At scale 2, window position 40,40 is 20,20 in the layout.
    e.g.OnMouseDown(40, 40, kLeft);
    e.g.OnMouseUp(40, 40, kLeft);
    EXPECT_EQ(top->events, (std::vector<std::string>{"down 20,20", "up 20,20"}));
}

// Three controls cover the same area. The hidden one and the label on top must let press, wheel
// and double click through to the one at the bottom.
TEST(Events, HiddenControlsAndControlsThatIgnoreTheMouseAreNeverHit)
{
    Editor e;
    auto* below = e.attach(new Probe(IRECT(0, 0, 400, 300)));
    auto* hidden = e.attach(new Probe(IRECT(0, 0, 400, 300)));
    e.attach(new ITextControl(IRECT(0, 0, 400, 300), "label"));
    hidden->Hide(true);
    e.g.OnMouseDown(30, 30, kRight);
    e.g.OnMouseUp(30, 30, kRight);
    e.g.OnMouseWheel(30, 30, kNone, 1.f);
    e.g.OnMouseDblClick(30, 30, kLeft);
    e.g.OnMouseUp(30, 30, kLeft);
    EXPECT_TRUE(hidden->events.empty());
    EXPECT_EQ(below->events.front(), "rdown 30,30");  // right clicks reach controls

    // Shown again, the control lies above the bottom one and takes the press.
    hidden->Hide(false);
    e.g.OnMouseDown(30, 30, kLeft);
    EXPECT_EQ(hidden->events, (std::vector<std::string>{"down 30,30"}));
}

TEST(Events, DragOfABoundControlIsOneGestureAndClicksOnUnboundControlsSendNothing)
{
    Editor e;
    slider(e, kContinuous);
    e.g.OnMouseDown(110, 150, kLeft);
    // Seven moves, from y = 149 to 107, belong to the same press and must not open gestures of
    // their own.
    for (int y = 149; y > 100; y -= 7) e.g.OnMouseDrag(110, float(y), 0, -7, kLeft);
    e.g.OnMouseUp(110, 100, kLeft);
    EXPECT_EQ(e.delegate.Gestures(), (std::vector<std::string>{"begin 0", "send 0", "end 0"}));

    e.delegate.log.clear();
    // Without a parameter behind it, the switch changes its own value from 0 to 1 but has nothing
    // to report to the delegate.
    auto* unbound = e.attach(new IBSwitchControl(IRECT(300, 0, 340, 40), handleOf(40, 80), -81));
    EXPECT_EQ(unbound->GetParamIdx(), -81);  // negative numbers are kept as identifiers
    EXPECT_EQ(unbound->GetParam(), nullptr);
    e.g.OnMouseDown(310, 10, kLeft);
    e.g.OnMouseUp(310, 10, kLeft);
    EXPECT_TRUE(e.delegate.log.empty());
    EXPECT_EQ(unbound->GetValue(), 1.0);
}

TEST(Events, UnsteppedSliderFollowsThePointerSteppedOneMovesInStepsFromWhereItWas)
{
    Editor e;
    auto* free = slider(e, kContinuous, 100.f);
    auto* steps = slider(e, kStepped, 200.f);

    // The handle's travel is 180 units from centre 60 (value 1) to 240 (value 0).
    e.g.OnMouseDown(110, 60 + 45, kLeft);
    EXPECT_NEAR(free->GetValue(), 0.75, 1e-6);
    e.g.OnMouseDrag(110, 240, 0, 135, kLeft);
    EXPECT_NEAR(free->GetValue(), 0.0, 1e-6);
    // 740 units above the bottom centre would be a value of about 4.1, which is limited to 1.
    e.g.OnMouseDrag(110, -500, 0, -740, kLeft);
    EXPECT_NEAR(free->GetValue(), 1.0, 1e-6);
    e.g.OnMouseUp(110, 0, kLeft);
    EXPECT_NEAR(e.param(kContinuous).Value(), 1.0, 1e-6);

    // Stepped 0..10 at 5: a press does not move it; 200 units of travel (the track) / gearing
    // 1 cover the range; the value is rounded to whole steps.
    e.g.OnMouseDown(210, 249, kLeft);
    EXPECT_NEAR(steps->GetValue(), 0.5, 1e-9);
    // 37 / 200 = 0.185 on top of 0.5 is 0.685, or 6.85 steps, which rounds to 7.
    e.g.OnMouseDrag(210, 249 - 37, 0, -37, kLeft);  // 0.185 -> 2 steps
    EXPECT_NEAR(e.param(kStepped).Value(), 7.0, 1e-9);
    e.g.OnMouseDrag(210, 249 - 37 - 4, 0, -4, kLeft);  // 0.205 total: still 7
    EXPECT_NEAR(e.param(kStepped).Value(), 7.0, 1e-9);
    e.g.OnMouseUp(210, 0, kLeft);
}

TEST(Events, KnobGearingCoversTheRangeInGearingTimesItsHeightAndTenTimesThatWithShiftOrControl)
{
    struct Case {
        IMouseMod mod;
        float travel;  // in knob heights
    };
    for (const Case& c : {Case{kLeft, 4.f}, Case{kShift, 40.f}, Case{IMouseMod(true, false, false, true), 40.f}}) {
        Editor e;
        // The parameter is set before the knob is attached, so the drag starts from 0 and the
        // travel covers the full range.
        e.param(kContinuous).Set(0.0);
        auto* knob = e.attach(new IBKnobControl(10.f, 10.f, handleOf(40, 40), kContinuous));
        e.g.OnMouseDown(20, 20, c.mod);
        // The knob is 40 units high, so the range takes 4 x 40 = 160 units, or 1600 with shift or
        // control.
        const float total = c.travel * 40.f;
        e.g.OnMouseDrag(20, 20 - total / 2, 0, -total / 2, c.mod);
        EXPECT_NEAR(knob->GetValue(), 0.5, 1e-6) << c.travel;
        e.g.OnMouseDrag(20, 20 - total, 0, -total / 2, c.mod);
        EXPECT_NEAR(knob->GetValue(), 1.0, 1e-6) << c.travel;
        // The 40 units beyond the end must not be stored up. If they were, moving back by 40 would
        // leave the value at 1 instead of lowering it.
        e.g.OnMouseDrag(20, 20 - total - 40, 0, -40, c.mod);  // clamped, and comes back at once
        e.g.OnMouseDrag(20, 20 - total, 0, 40, c.mod);
        EXPECT_LT(knob->GetValue(), 1.0) << c.travel;
        e.g.OnMouseUp(20, 20, c.mod);
    }
}

TEST(Events, WheelMovesByHundredthsThousandthsWithShiftOrOneStepEachAGestureOfItsOwn)
{
    Editor e;
    auto* free = slider(e, kContinuous, 100.f);
    auto* steps = slider(e, kStepped, 200.f);
    e.g.OnMouseWheel(110, 100, kNone, 2.f);
    // The parameter starts at 0.25, and two notches of 0.01 make 0.27. With shift the next notch
    // takes off 0.001.
    EXPECT_NEAR(free->GetValue(), 0.27, 1e-9);
    e.g.OnMouseWheel(110, 100, IMouseMod(false, false, true), -1.f);
    EXPECT_NEAR(free->GetValue(), 0.269, 1e-9);
    // On a stepped parameter, even 0.3 of a notch moves one whole step, from 5 to 6.
    e.g.OnMouseWheel(210, 100, kNone, 0.3f);
    EXPECT_NEAR(e.param(kStepped).Value(), 6.0, 1e-9);
    // Six notches bring the value from 6 to 0 and the other fourteen leave it there.
    for (int i = 0; i < 20; ++i) e.g.OnMouseWheel(210, 100, kNone, -1.f);
    EXPECT_NEAR(e.param(kStepped).Value(), 0.0, 1e-9);
    const auto g = e.delegate.Gestures();
    // One upward turn and twenty downward ones make 21 gestures, so the turns that can no longer
    // change the value still open and close one each.
    EXPECT_EQ(std::count(g.begin(), g.end(), "begin 1"), 21);
    EXPECT_EQ(std::count(g.begin(), g.end(), "end 1"), 21);
    EXPECT_EQ(g.front(), "begin 0");
    EXPECT_EQ(g[2], "end 0");
    (void)steps;
}

TEST(Events, DoubleClickReturnsSlidersKnobsToTheirDefaultAndPressesButtonsAgain)
{
    Editor e;
    auto* s = slider(e, kStepped, 100.f);
    auto* k = e.attach(new IBKnobControl(200.f, 50.f, handleOf(40, 40), kContinuous));
    auto* sw = e.attach(new IBSwitchControl(IRECT(300, 50, 340, 90), handleOf(40, 80), kSwitch));
    e.param(kStepped).Set(9);
    e.param(kContinuous).Set(0.9);
    e.g.OnTimer();  // the controls follow the parameters
    EXPECT_NEAR(s->GetValue(), 0.9, 1e-9);

    // The positions fall on the slider, the knob and the switch in turn. The first two go back to
    // their defaults, 5 and 0.25, while the switch takes the double click as another press.
    for (float x : {110.f, 210.f, 310.f}) {
        e.g.OnMouseDblClick(x, 60, kLeft);
        e.g.OnMouseUp(x, 60, kLeft);
    }
    EXPECT_NEAR(e.param(kStepped).Value(), 5.0, 1e-9);
    EXPECT_NEAR(e.param(kContinuous).Value(), 0.25, 1e-9);
    EXPECT_EQ(sw->GetValue(), 1.0);
    EXPECT_TRUE(e.param(kSwitch).Bool());
    (void)k;
}

TEST(Events, SwitchStepsThroughItsParametersValuesAndWraps)
{
    Editor e;
    // The parameter is set up again with the three values 0, 1 and 2, starting at 0. The bitmap,
    // three times as high as the control, matches them.
    e.delegate.GetParam(kStepped)->InitInt("Three", 0, 0, 2);
    auto* sw = e.attach(new IBSwitchControl(IRECT(0, 0, 40, 40), handleOf(40, 120), kStepped));
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        e.g.OnMouseDown(5, 5, kLeft);
        e.g.OnMouseUp(5, 5, kLeft);
        seen.push_back(e.param(kStepped).Value());
    }
    // The fourth click shows that stepping goes on normally after the wrap from 2 to 0.
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 0, 1}));
    (void)sw;
}

TEST(Events, MouseOverReachesTheControlAtEveryMoveAndOutWhenTheMouseLeaves)
{
    Editor e;
    e.g.EnableMouseOver(true);
    auto* a = e.attach(new Probe(IRECT(0, 0, 100, 100)));
    auto* b = e.attach(new Probe(IRECT(200, 0, 300, 100)));
    e.g.OnMouseOver(10, 10, kNone);
    // The second move stays inside the same control and must still be reported, which is why a has
    // two "over" events before its "out".
    e.g.OnMouseOver(20, 10, kNone);
    EXPECT_TRUE(a->GetMouseIsOver());
    e.g.OnMouseOver(210, 10, kNone);
    // No new control takes over here, so b can learn that the pointer has gone only from this
    // call.
    e.g.OnMouseOut();
    EXPECT_EQ(a->events, (std::vector<std::string>{"over", "over", "out"}));
    EXPECT_EQ(b->events, (std::vector<std::string>{"over", "out"}));
    EXPECT_FALSE(b->GetMouseIsOver());
}

TEST(Events, CornerResizerIsServedBeforeEveryControlAndScalesByDragAndDoubleClick)
{
    Editor e;
    e.g.EnableMouseOver(true);
    e.g.SetScaleConstraints(0.25f, 2.f);
    e.g.Resize(400, 300, 0.5f, true);
    // This probe fills the whole layout, corner included, so a press that got past the resizer
    // would show up in its events.
    auto* cover = e.attach(new Probe(e.g.GetBounds()));
    e.g.AttachCornerResizer(new ICornerResizerControl(e.g.GetBounds(), 26.f));
    const IRECT corner = e.g.GetCornerResizer()->GetRECT();
    EXPECT_EQ(corner, IRECT(400 - 52, 300 - 52, 400, 300));  // 26 pixels at scale 0.5

    e.g.OnMouseOver(195, 145, kNone);
    EXPECT_EQ(e.platform.cursors.back(), ECursor::SIZENWSE);
    // Pressed at layout (390, 290); dragging to window (585, 435) puts that point at scale 1.5.
    e.g.OnMouseDown(195, 145, kLeft);
    EXPECT_TRUE(e.g.GetResizingInProcess());
    e.g.OnMouseDrag(585, 435, 390, 290, kLeft);
    EXPECT_FLOAT_EQ(e.g.GetDrawScale(), 1.5f);
    e.g.OnMouseDrag(5000, 5000, 0, 0, kLeft);
    EXPECT_FLOAT_EQ(e.g.GetDrawScale(), 2.f);  // clamped
    e.g.OnMouseUp(800, 600, kLeft);
    EXPECT_FALSE(e.g.GetResizingInProcess());
    // The platform is asked for the layout size times the limited scale: 400 x 2 by 300 x 2.
    EXPECT_EQ(e.platform.resizes.back(), std::make_pair(800, 600));
    EXPECT_EQ(e.g.Width(), 400);  // the design size stays

    // At scale 2 this is layout position 399.5, 299.5, inside the corner, which is now 13 units
    // wide. The double click goes back to scale 1, where the corner measures 26.
    e.g.OnMouseDblClick(799, 599, kLeft);
    e.g.OnMouseUp(799, 599, kLeft);
    EXPECT_FLOAT_EQ(e.g.GetDrawScale(), 1.f);
    EXPECT_EQ(e.g.GetCornerResizer()->GetRECT(), IRECT(374, 274, 400, 300));
    // The probe may see the pointer pass over it, but no press, drag or release.
    for (const std::string& ev : cover->events) EXPECT_TRUE(ev == "over" || ev == "out") << ev;
}

TEST(Events, ResizeClampsTheScaleAndAsksTheWindowOnlyWhenSomethingChanges)
{
    struct Case {
        float asked, got;
    };
    for (const Case& c : {Case{0.f, 0.25f}, Case{-3.f, 0.25f}, Case{3.f, 2.f}, Case{0.5f, 0.5f}}) {
        Editor e;
        e.g.SetScaleConstraints(0.25f, 2.f);
        e.g.Resize(2108, 1200, c.asked, true);
        EXPECT_FLOAT_EQ(e.g.GetDrawScale(), c.got) << c.asked;
        EXPECT_EQ(e.platform.resizes.back(), std::make_pair(e.g.WindowWidth(), e.g.WindowHeight()));
        const size_t before = e.platform.resizes.size();
        // The same request is limited to the scale already in use, so the window must not be asked
        // again. Asking for 3 twice shows that the limited value is what counts, not the one
        // passed in.
        e.g.Resize(2108, 1200, c.asked, true);
        EXPECT_EQ(e.platform.resizes.size(), before) << c.asked;
    }
    Editor e;
    e.g.Resize(2108, 1200, 0.5f, true);
    EXPECT_EQ(e.platform.resizes.back(), std::make_pair(1054, 600));
}

TEST(Events, ControlsFollowParameterChangesAtTheTimerButNotWhileDragged)
{
    Editor e;
    auto* s = slider(e, kContinuous);
    auto* k = e.attach(new IBKnobControl(200.f, 10.f, handleOf(40, 40), kContinuous));
    e.param(kContinuous).Set(0.6);
    // Setting a parameter does not reach the control directly: the knob still shows 0.25 until a
    // timer call.
    EXPECT_NEAR(k->GetValue(), 0.25, 1e-9);
    e.g.OnMouseDown(210, 20, kLeft);
    e.g.OnMouseDrag(210, 16, 0, -4, kLeft);
    // The parameter changes while the knob is held. The slider, bound to the same parameter,
    // follows at the timer, but the knob must not jump away from under the pointer.
    e.param(kContinuous).Set(0.9);
    e.g.OnTimer();
    EXPECT_NEAR(s->GetValue(), 0.9, 1e-9);
    // 4 units of a 160-unit travel add 0.025, which gives 0.275.
    EXPECT_NEAR(k->GetValue(), 0.25 + 4.0 / 40 / 4, 1e-9);  // the dragged knob keeps its own value
    e.g.OnMouseUp(210, 16, kLeft);
}

TEST(Events, TooltipShowsAfterTheMouseRestsAndHidesWhenItMoves)
{
    Editor e;
    e.g.EnableTooltips(true);
    // With no delay, the first timer call after a move counts as rest, so the test need not wait.
    e.g.SetTooltipDelay(std::chrono::milliseconds(0));
    auto* tipped = e.attach(new Probe(IRECT(0, 0, 100, 100)));
    auto* silent = e.attach(new Probe(IRECT(200, 0, 300, 100)));
    tipped->SetTooltip("Micro Tuning: 12-TET");
    e.g.OnMouseOver(10, 10, kNone);
    e.g.OnTimer();
    EXPECT_STREQ(e.g.GetTooltipShown(), "Micro Tuning: 12-TET");
    // The move itself takes the old text away, without waiting for the timer.
    e.g.OnMouseOver(210, 10, kNone);
    EXPECT_STREQ(e.g.GetTooltipShown(), "");
    e.g.OnTimer();
    EXPECT_STREQ(e.g.GetTooltipShown(), "");  // an empty tooltip shows nothing

    // With an hour to wait, the same move and timer call must show nothing, so the delay is really
    // observed.
    e.g.SetTooltipDelay(std::chrono::hours(1));
    e.g.OnMouseOver(10, 10, kNone);
    e.g.OnTimer();
    EXPECT_STREQ(e.g.GetTooltipShown(), "");
    (void)silent;
}

TEST(Events, DragStartsFromTheCurrentValueWhenADerivedPressSkipsTheSlidersOwn)
{
    class Lever : public IBSliderControl {
    public:
        using IBSliderControl::IBSliderControl;
        // The base class is deliberately not called, so nothing done in the slider's own press has
        // happened when the drag begins.
        void OnMouseDown(float, float, const IMouseMod&) override { ++presses; }
        int presses = 0;
    };
    Editor e;
    auto* lever =
        e.attach(new Lever(100.f, 50.f, 200.f, handleOf(20, 20), IBitmap(), kStepped, EDirection::Vertical, 1.0));
    lever->SetHideCursorOnDrag(false);
    // Each drag is 40 / 200 = 0.2 of the range, or two steps: 5 to 7, then 7 to 9. The second
    // round matters because a drag that started from an outdated value would end at 7 again.
    for (double expected : {7.0, 9.0}) {
        e.g.OnMouseDown(110, 150, kLeft);
        e.g.OnMouseDrag(110, 110, 0, -40, kLeft);
        e.g.OnMouseUp(110, 110, kLeft);
        EXPECT_NEAR(e.param(kStepped).Value(), expected, 1e-9);
    }
    EXPECT_EQ(lever->presses, 2);
    // The gestures must stay complete and separate even though the slider's own press was skipped.
    EXPECT_EQ(e.delegate.Gestures(),
              (std::vector<std::string>{"begin 1", "send 1", "end 1", "begin 1", "send 1", "end 1"}));
}
