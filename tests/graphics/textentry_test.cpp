// The single-line text entry drawn by the graphics layer, and value entry for parameters.
#include "GraphicsResources.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// Stands in for a control with an editable value: a press opens an entry over its own rectangle,
// and each completion is kept, so a test can compare the texts as well as how many arrived.
class Field : public IControl {
public:
    explicit Field(const IRECT& r) : IControl(r) {}
    void Draw(IGraphics&) override {}
    void OnMouseDown(float, float, const IMouseMod&) override
    {
        GetUI()->CreateTextEntry(*this, IText(20.f), mRECT, initial.c_str());
    }
    // A null pointer is recorded as a visible marker, since a std::string must not be built from
    // one.
    void OnTextEntryCompletion(const char* str, int) override { completions.push_back(str ? str : "(null)"); }
    std::string initial = "440";
    std::vector<std::string> completions;
};

IKeyPress typed(const char* text)
{
    return IKeyPress(text, kVK_NONE);
}
IKeyPress key(int vk)
{
    return IKeyPress("", vk);
}

// The delegate and the platform are declared before g, so they are constructed first and outlive
// it.
struct Editor {
    RecordingDelegate delegate;
    ScriptedPlatform platform;
    IGraphics g{delegate, 400, 300};
    Field* field = new Field(IRECT(10, 10, 110, 40));
    Editor()
    {
        g.SetPlatform(&platform);
        g.AttachControl(field);
    }
    // The body runs before the members are destroyed, so g has let go of the platform by then.
    ~Editor() { g.SetPlatform(nullptr); }
    // The point (20, 20) lies inside the field's rectangle, so the press reaches
    // Field::OnMouseDown, which opens the entry.
    void open()
    {
        g.OnMouseDown(20, 20, IMouseMod(true));
        g.OnMouseUp(20, 20, IMouseMod(true));
    }
    // Each key must be reported as handled, the one that closes the entry included.
    void type(const std::vector<IKeyPress>& keys)
    {
        for (const IKeyPress& k : keys) EXPECT_TRUE(g.OnKeyDown(0, 0, k));
    }
};
}  // namespace

TEST(TextEntry, EnterAcceptsEscapeCancelsAndAClickElsewhereAccepts)
{
    struct Case {
        std::vector<IKeyPress> keys;
        std::vector<std::string> completions;
    };
    // The other cases start from "440" with all of it selected. End and Backspace leave "44", so
    // "5" makes "445"; Home and Delete leave "40", so "9" makes "940". Left goes to the start and
    // Right to just after the first 4, so "0" makes "4040". Escape must produce no completion at
    // all, not an empty one.
    const std::vector<Case> cases = {
        // The first key typed replaces the initial text.
        {{typed("1"), typed("2"), key(kVK_RETURN)}, {"12"}},
        {{key(kVK_END), key(kVK_BACK), typed("5"), key(kVK_RETURN)}, {"445"}},
        {{key(kVK_HOME), key(kVK_DELETE), typed("9"), key(kVK_RETURN)}, {"940"}},
        {{key(kVK_LEFT), key(kVK_RIGHT), typed("0"), key(kVK_RETURN)}, {"4040"}},
        {{typed("7"), key(kVK_ESCAPE)}, {}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.open();
        ASSERT_TRUE(e.g.IsTextEntryOpen());
        // Focus is taken once on opening and given back once on closing; a repeated notice would
        // fail the comparison.
        EXPECT_EQ(e.platform.focusChanges, (std::vector<bool>{true}));
        e.type(c.keys);
        EXPECT_FALSE(e.g.IsTextEntryOpen());
        EXPECT_EQ(e.field->completions, c.completions);
        EXPECT_EQ(e.platform.focusChanges, (std::vector<bool>{true, false}));
    }

    Editor e;
    auto* below = new Field(IRECT(200, 200, 300, 300));
    e.g.AttachControl(below);
    e.open();
    e.type({typed("8")});
    // The second field would open an entry of its own if this press reached it, so the closed
    // state checked below shows that the press was used up.
    e.g.OnMouseDown(250, 250, IMouseMod(true));
    EXPECT_EQ(e.field->completions, (std::vector<std::string>{"8"}));
    EXPECT_FALSE(e.g.IsTextEntryOpen());  // the click went no further
}

TEST(TextEntry, KeepsToTheControlsLengthAndEditsWholeCharacters)
{
    Editor e;
    e.field->SetTextEntryLength(3);
    e.field->initial = "";
    e.open();
    // The limit counts characters, not bytes: "a", the two-byte letter and "c" fill it, and "d" is
    // dropped. Two Backspaces remove "c" and then both bytes of the letter, so "z" follows "a".
    e.type({typed("a"), typed("\xC3\xA9"), typed("c"), typed("d"), key(kVK_BACK), key(kVK_BACK), typed("z")});
    EXPECT_STREQ(e.g.GetTextEntryString(), "az");
    e.type({key(kVK_LEFT), key(kVK_BACK), key(kVK_RETURN)});
    EXPECT_EQ(e.field->completions, (std::vector<std::string>{"z"}));
}

TEST(TextEntry, RightClickOnASliderPromptsForItsValueAsOneGesture)
{
    RecordingDelegate delegate;
    IGraphics g(delegate, 400, 300);
    auto pixels = std::make_shared<BitmapPixels>();
    pixels->width = pixels->height = 20;
    pixels->rgba.assign(20 * 20 * 4, 255);
    auto* slider = new IBSliderControl(10.f, 10.f, 200.f, IBitmap(pixels, 1, false), IBitmap(), kStepped);
    g.AttachControl(slider);
    g.OnMouseDown(15, 100, IMouseMod(false, true));
    g.OnMouseUp(15, 100, IMouseMod(false, true));
    ASSERT_TRUE(g.IsTextEntryOpen());
    EXPECT_STREQ(g.GetTextEntryString(), "5");
    // Drops what opening the prompt may have logged, leaving just the gesture of the accepted
    // value.
    delegate.log.clear();
    for (const char* t : {"8", "x"}) g.OnKeyDown(0, 0, IKeyPress(t, kVK_NONE));
    g.OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
    EXPECT_NEAR(delegate.GetParam(kStepped)->Value(), 8.0, 1e-9);
    // The same value in normalized form: 8 is 0.8 of the parameter's range.
    EXPECT_NEAR(slider->GetValue(), 0.8, 1e-9);
    EXPECT_EQ(delegate.Gestures(), (std::vector<std::string>{"begin 1", "send 1", "end 1"}));

    // Text that is no number changes nothing.
    slider->PromptUserInput();
    g.OnKeyDown(0, 0, IKeyPress("q", kVK_NONE));
    g.OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
    EXPECT_NEAR(delegate.GetParam(kStepped)->Value(), 8.0, 1e-9);
}

TEST(TextEntry, ControlsWithoutAParameterOpenNoPrompt)
{
    RecordingDelegate delegate;
    IGraphics g(delegate, 400, 300);
    auto* plain = new ITextControl(IRECT(0, 0, 100, 20), "v.2.4.3");
    g.AttachControl(plain);
    plain->PromptUserInput();
    EXPECT_FALSE(g.IsTextEntryOpen());
}

TEST(TextEntry, FieldIsDrawnOverTheControl)
{
    GFX_REQUIRE_GL();
    Editor e;
    e.g.LoadFont("Roboto-Regular.ttf", InterfaceFontPath());
    e.open();
    Render r;
    ASSERT_TRUE(RenderGraphics(e.g, r));
    EXPECT_EQ(r.At(12, 12), DEFAULT_TEXTENTRY_BGCOLOR);
    EXPECT_EQ(r.At(5, 5), IColor(255, 0, 0, 0));  // outside: the cleared surface
    // Counts dark pixels in the field's 100 by 30 area; more than 20 of the 3000 must be dark,
    // which a bare background would not give.
    int ink = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 110; ++x)
            if (r.At(x, y).R < 100) ++ink;
    EXPECT_GT(ink, 20);  // the digits and the caret
}
