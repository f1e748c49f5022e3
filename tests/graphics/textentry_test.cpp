// The single-line text entry drawn by the graphics layer, its editing keys, and value entry
// for parameters.
#include "GraphicsResources.h"
#include "TextField.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// Opens the text entry over itself when pressed and records what the entry hands back. It draws
// nothing of its own, so any pixels found in its place come from the entry.
class Field : public IControl {
public:
    explicit Field(const IRECT& r) : IControl(r) {}
    void Draw(IGraphics&) override {}
    void OnMouseDown(float, float, const IMouseMod&) override
    {
        GetUI()->CreateTextEntry(*this, IText(20.f), mRECT, initial.c_str());
    }
    // A null string is recorded as a visible word, since building a std::string from null is
    // undefined.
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
IKeyPress shift(int vk)
{
    return IKeyPress("", vk, true);
}
// A letter carries its lower-case text as well as its code: ctrl('A') has the text "a" and the
// code 'A'. The field must therefore look at the modifier, or the shortcut would type a letter.
// Other keys carry no text.
IKeyPress ctrl(int vk)
{
    const char text[2] = {static_cast<char>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : 0), 0};
    return IKeyPress(text, vk, false, true);
}

// One graphics object with a single field and a scripted platform. The delegate and platform are
// declared before g, so they are destroyed after it; the destructor also detaches the platform
// first. The field is handed to g and is not deleted here.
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
    ~Editor() { g.SetPlatform(nullptr); }
    void open()
    {
        // (20, 20) lies inside the field's rectangle, so the press reaches Field::OnMouseDown. The
        // release that follows must leave the entry open.
        g.OnMouseDown(20, 20, IMouseMod(true));
        g.OnMouseUp(20, 20, IMouseMod(true));
    }
    void type(const std::vector<IKeyPress>& keys)
    {
        // Every key has to be reported as taken, including the Return or Escape that closes the
        // entry.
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
    // The entry opens with "440" selected. Left drops the selection at the start, Right moves past
    // the first 4, and typing 0 there gives "4040". An empty list means that cancelling reports
    // nothing at all, not an empty string.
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
        EXPECT_EQ(e.platform.focusChanges, (std::vector<bool>{true}));
        e.type(c.keys);
        EXPECT_FALSE(e.g.IsTextEntryOpen());
        EXPECT_EQ(e.field->completions, c.completions);
        // Keyboard focus is taken once on opening and given back once on closing, whichever way
        // the entry ends.
        EXPECT_EQ(e.platform.focusChanges, (std::vector<bool>{true, false}));
    }

    Editor e;
    auto* below = new Field(IRECT(200, 200, 300, 300));
    e.g.AttachControl(below);
    e.open();
    e.type({typed("8")});
    // The press falls inside the second field. Had it been passed on, that field would have opened
    // an entry of its own, and the check that none is open would fail.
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
    // The limit counts characters, not bytes: "a", "é" and "c" fill it although they take four
    // bytes, and "d" is refused. Two Backspaces leave "a", the second removing both bytes of "é",
    // and "z" makes "az".
    e.type({typed("a"), typed("\xC3\xA9"), typed("c"), typed("d"), key(kVK_BACK), key(kVK_BACK), typed("z")});
    EXPECT_STREQ(e.g.GetTextEntryString(), "az");
    // Left puts the caret between the two letters, so Backspace removes the "a".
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
    // The second flag makes this a right click; x 15 and y 100 fall on the slider, which starts at
    // (10, 10).
    g.OnMouseDown(15, 100, IMouseMod(false, true));
    g.OnMouseUp(15, 100, IMouseMod(false, true));
    ASSERT_TRUE(g.IsTextEntryOpen());
    EXPECT_STREQ(g.GetTextEntryString(), "5");
    // Forgets what was logged so far, so that the gesture check below covers only the typed value.
    delegate.log.clear();
    // The stray "x" after the digit must not spoil the entry: the value is still 8.
    for (const char* t : {"8", "x"}) g.OnKeyDown(0, 0, IKeyPress(t, kVK_NONE));
    g.OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
    EXPECT_NEAR(delegate.GetParam(kStepped)->Value(), 8.0, 1e-9);
    // The control holds the normalised value, so 8 in the parameter's own units is 0.8 here.
    EXPECT_NEAR(slider->GetValue(), 0.8, 1e-9);
    // A typed value is one complete gesture, with a single send between its begin and end.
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
    // (12, 12) is just inside the field's corner at (10, 10).
    EXPECT_EQ(r.At(12, 12), DEFAULT_TEXTENTRY_BGCOLOR);
    EXPECT_EQ(r.At(5, 5), IColor(255, 0, 0, 0));  // outside: the cleared surface
    int ink = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 110; ++x)
            if (r.At(x, y).R < 100) ++ink;
    EXPECT_GT(ink, 20);  // the digits and the caret
}

TEST(TextEntry, EditingKeysGiveTheTextCaretAndSelectionUsersExpect)
{
    // Runs against TextField alone, without a window. With selectAll false the caret starts at the
    // end of the text. Caret and anchor are equal when nothing is selected; otherwise the anchor
    // is the end that stays put.
    struct Case {
        const char* name;
        const char* start;
        bool selectAll;
        std::vector<IKeyPress> keys;
        const char* text;
        size_t caret, anchor;
    };
    // In "a selection shrinks back" the caret goes from 4 to 2 and back to 3 while the anchor
    // stays at 4, so the caret may lie before the anchor. In the case by words, Ctrl+Left takes
    // the caret from 7 to 4, before "two", and Ctrl+Backspace then deletes "one " with its space.
    const std::vector<Case> cases = {
        {"Ctrl+A, then typing replaces", "Trumpet", false, {ctrl('A'), typed("M"), typed("y")}, "My", 2, 2},
        {"typing replaces what opened selected", "Trumpet", true, {typed("X")}, "X", 1, 1},
        {"Left drops the selection at its start", "440", true, {key(kVK_LEFT), typed("1")}, "1440", 1, 1},
        {"Right drops it at its end", "440", true, {key(kVK_RIGHT), key(kVK_BACK)}, "44", 2, 2},
        {"Home, Right, typing", "Trumpet", false, {key(kVK_HOME), key(kVK_RIGHT), typed("x")}, "Txrumpet", 2, 2},
        {"Shift+Right selects, Backspace deletes it",
         "Trumpet",
         false,
         {key(kVK_HOME), shift(kVK_RIGHT), shift(kVK_RIGHT), shift(kVK_RIGHT), key(kVK_BACK)},
         "mpet",
         0,
         0},
        {"Shift+Left selects, Delete deletes it",
         "Trumpet",
         false,
         {key(kVK_END), shift(kVK_LEFT), shift(kVK_LEFT), key(kVK_DELETE)},
         "Trump",
         5,
         5},
        {"Shift+Home selects to the start", "abc", false, {shift(kVK_HOME), typed("z")}, "z", 1, 1},
        {"Shift+End from the middle", "abcd", false, {key(kVK_HOME), key(kVK_RIGHT), shift(kVK_END)}, "abcd", 4, 1},
        {"a selection shrinks back", "abcd", false, {shift(kVK_LEFT), shift(kVK_LEFT), shift(kVK_RIGHT)}, "abcd", 3, 4},
        {"Delete at the end and Backspace at the start do nothing",
         "ab",
         false,
         {key(kVK_DELETE), key(kVK_HOME), key(kVK_BACK)},
         "ab",
         0,
         0},
        {"Ctrl+Left and Ctrl+Backspace go by words",
         "one two",
         false,
         {IKeyPress("", kVK_LEFT, false, true), IKeyPress("", kVK_BACK, false, true)},
         "two",
         0,
         0},
        // é is two bytes, one character.
        {"whole characters",
         "\xC3\xA9"
         "1",
         false,
         {key(kVK_LEFT), key(kVK_LEFT), key(kVK_DELETE)},
         "1",
         0,
         0},
        {"Ctrl+X cuts", "abc", true, {ctrl('X')}, "", 0, 0},
        {"Ctrl with a letter types nothing",
         "ab",
         false,
         {ctrl('Q'), IKeyPress("q", kVK_NONE, false, false, true)},
         "ab",
         2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new field for each case, so no caret, selection or limit carries over.
        TextField field;
        field.Reset(c.start, c.selectAll);
        for (const IKeyPress& k : c.keys) field.OnKey(k);
        EXPECT_EQ(field.GetText(), c.text);
        EXPECT_EQ(field.GetCaret(), c.caret);
        EXPECT_EQ(field.GetAnchor(), c.anchor);
    }
}

TEST(TextEntry, ClipboardKeysAndPastedText)
{
    TextField field;
    field.Reset("My Brass", true);
    // The field does not reach the clipboard itself. OnKey tells the caller what to do: on Copy
    // take GetCopied, on Paste fetch the text and pass it to Insert.
    EXPECT_EQ(field.OnKey(ctrl('C')), TextField::EKey::Copy);
    EXPECT_EQ(field.GetCopied(), "My Brass");
    EXPECT_EQ(field.GetText(), "My Brass");
    // End also drops the selection, which is why the next Ctrl+C has nothing to copy and why the
    // insertion below is added at the end.
    EXPECT_EQ(field.OnKey(key(kVK_END)), TextField::EKey::Handled);
    EXPECT_EQ(field.OnKey(ctrl('C')), TextField::EKey::Handled) << "nothing selected, nothing copied";
    EXPECT_EQ(field.OnKey(ctrl('V')), TextField::EKey::Paste);
    // Only the first line, without control characters or broken UTF-8, cut at the limit.
    field.Insert(" L\te\xC3\xA9\xFF\xC3"
                 "ad\nsecond line");
    // The tab, the lone FF byte and the C3 with no continuation byte are dropped, and the text
    // stops at the line break. The literal is split before "ad" because a and d are hex digits and
    // would be read as part of the escape.
    EXPECT_EQ(field.GetText(), "My Brass Le\xC3\xA9"
                               "ad");
    // The text is exactly 14 characters long, 8 from "My Brass" and 6 inserted, with "é" counted
    // once. So nothing of "xyz" fits.
    field.SetLimit(14);
    field.Insert("xyz");
    EXPECT_EQ(field.GetText(), "My Brass Le\xC3\xA9"
                               "ad")
        << "no room left";
    // Selects the final "d". Replacing it frees one place, so only the "x" goes in.
    field.OnKey(shift(kVK_LEFT));
    field.Insert("xyz");
    EXPECT_EQ(field.GetText(), "My Brass Le\xC3\xA9"
                               "ax")
        << "the selection makes room for one";
}

TEST(TextEntry, AClickPutsTheCaretAtTheCharacterAndShiftOrADragSelects)
{
    Editor e;
    e.open();
    const IRECT box = e.g.GetTextEntryBox();
    const float size = e.g.GetTextEntryTextSize();
    // The caret is at the end: the text starts its width to the left.
    const float left = e.g.GetTextEntryField().CaretX() - TextField::Width("440", size);
    const float y = box.MH();
    // The x position of the boundary after the given prefix, measured at the size the entry is
    // drawn with.
    auto at = [&](const char* prefix) { return left + TextField::Width(prefix, size); };

    // One pixel right of the boundary after the first 4 still rounds to that boundary. A plain
    // click also drops the selection made on opening.
    e.g.OnMouseDown(at("4") + 1.f, y, IMouseMod(true));
    e.g.OnMouseUp(at("4") + 1.f, y, IMouseMod(true));
    EXPECT_EQ(e.g.GetTextEntryField().GetCaret(), 1u);
    EXPECT_FALSE(e.g.GetTextEntryField().HasSelection());
    // The third flag is Shift: the caret moves to 2 while the anchor stays at 1, which selects the
    // second 4. Typing "9" then turns "440" into "490".
    e.g.OnMouseDown(at("44") - 1.f, y, IMouseMod(true, false, true));
    e.g.OnMouseUp(at("44") - 1.f, y, IMouseMod(true, false, true));
    EXPECT_EQ(e.g.GetTextEntryField().SelectionStart(), 1u);
    EXPECT_EQ(e.g.GetTextEntryField().SelectionEnd(), 2u);
    e.type({typed("9")});
    EXPECT_STREQ(e.g.GetTextEntryString(), "490");

    // Pressed before the text and dragged past its end: all of it.
    e.g.OnMouseDown(box.L + 1.f, y, IMouseMod(true));
    e.g.OnMouseDrag(box.R - 1.f, y, box.W(), 0.f, IMouseMod(true));
    e.g.OnMouseUp(box.R - 1.f, y, IMouseMod(true));
    // Positions outside the text are held to its ends, so the selection runs from 0 to 3.
    EXPECT_EQ(e.g.GetTextEntryField().SelectionStart(), 0u);
    EXPECT_EQ(e.g.GetTextEntryField().SelectionEnd(), 3u);
    EXPECT_TRUE(e.g.IsTextEntryOpen());
}

TEST(TextEntry, CopiesToAndPastesFromTheWindowsClipboard)
{
    Editor e;
    e.open();
    // The entry opened with its whole text selected, so there is something to copy at once.
    e.type({ctrl('C')});
    EXPECT_EQ(e.platform.clipboard, "440");
    // End drops the selection first; otherwise the pasted text would replace "440" instead of
    // following it.
    e.type({key(kVK_END), ctrl('V')});
    EXPECT_EQ(e.platform.pasteRequests, 1);
    EXPECT_STREQ(e.g.GetTextEntryString(), "440") << "the text arrives later";
    e.g.OnClipboardText("12");
    EXPECT_STREQ(e.g.GetTextEntryString(), "44012");
    e.type({key(kVK_RETURN)});
    e.g.OnClipboardText("7");  // a late answer after the field closed goes nowhere
    EXPECT_EQ(e.field->completions, (std::vector<std::string>{"44012"}));
}

TEST(TextEntry, ValueEntryIsReadableAtEveryScaleInABoxSizedForItsText)
{
    for (float scale : {0.5f, 1.f, 2.f}) {
        SCOPED_TRACE(scale);
        RecordingDelegate delegate;
        ScriptedPlatform platform;
        IGraphics g(delegate, 2108, 1200, 60, scale);
        g.SetPlatform(&platform);
        // A tall, narrow slider: the box is one line high, not the control's size.
        auto* slider = new IBSliderControl(IRECT(100, 100, 140, 324), IBitmap(), IBitmap(), kContinuous);
        g.AttachControl(slider);
        slider->PromptUserInput();
        ASSERT_TRUE(g.IsTextEntryOpen());
        const float size = g.GetTextEntryTextSize();
        const IRECT box = g.GetTextEntryBox();
        EXPECT_GE(size, 12.f);
        // The text follows the scale only down to 16 pixels, then stays at that size so that small
        // windows remain readable.
        EXPECT_FLOAT_EQ(size, std::max(16.f, DEFAULT_TEXT_SIZE * scale)) << "the control's text, scaled";
        EXPECT_GT(box.H(), size);
        EXPECT_LT(box.H(), 2.f * size);
        // The box must hold the text and the padding on both sides, with some room to spare.
        EXPECT_GT(box.W(), TextField::Width(g.GetTextEntryString(), size) + 2.f * TextField::Padding(size));
        // 212 is the middle of the slider's 100 to 324 in layout units; the box is measured in
        // window pixels, hence the scale.
        EXPECT_NEAR(box.MH(), 212.f * scale, 1.f) << "centred on the control";
        EXPECT_GE(box.L, 0.f);
        EXPECT_LE(box.R, float(g.WindowWidth()));
        g.SetPlatform(nullptr);
    }
}

TEST(TextEntry, TheProgramNameFieldIsDrawnReadableAtTheDefaultScale)
{
    GFX_REQUIRE_GL();
    RecordingDelegate delegate;
    IGraphics g(delegate, 2108, 1200, 60, 0.5f);
    g.LoadFont("Roboto-Regular.ttf", InterfaceFontPath());
    auto* name = new Field(IRECT(800, 10, 1288, 34));
    name->initial = "HBHDE 8";
    g.AttachControl(name);
    // Mouse positions are in window pixels: at scale 0.5 the field covers x 400 to 644 and y 5 to
    // 17, so (500, 10) hits it.
    g.OnMouseDown(500, 10, IMouseMod(true));
    // Drops the selection, so that no highlight lies behind the letters and gets counted as ink,
    // and puts the caret after the text.
    g.OnKeyDown(0, 0, key(kVK_END));
    Render r;
    ASSERT_TRUE(RenderGraphics(g, r));
    const IRECT box = g.GetTextEntryBox();
    const float caret = g.GetTextEntryField().CaretX();
    EXPECT_EQ(r.At(int(box.L) + 2, int(box.T) + 2), DEFAULT_TEXTENTRY_BGCOLOR);
    // The capitals' ink, left of the caret: about 0.6 of the 16-pixel line.
    int top = -1, bottom = -1;
    // The scan starts inside the box's edges and stops two pixels short of the caret, so neither
    // is taken for a letter.
    for (int y = int(box.T) + 1; y < int(box.B) - 1; ++y)
        for (int x = int(box.L) + 2; x < int(caret) - 2; ++x)
            if (r.At(x, y).R < 200) {
                // Rows are visited from the top down, so the first hit fixes the top and the last
                // one leaves the bottom.
                if (top < 0) top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0) << "no text drawn";
    // 0.6 of 16 is 9.6, so at least 9 rows of ink are asked for, counting both end rows.
    EXPECT_GE(bottom - top + 1, 9);
}
