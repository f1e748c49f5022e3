// The save panel of our own: its folder list, the name it saves under, the question before
// replacing a file, and its drawing.
#include <filesystem>
#include <fstream>

#include "SavePanel.h"
#include "graphics_fixture.h"
#include "scratch.h"

using namespace gfxtest;

namespace {
namespace fs = std::filesystem;

// A key without text, such as Return or an arrow, known only by its virtual key code.
IKeyPress key(int vk)
{
    return IKeyPress("", vk);
}

// A folder whose contents try the listing rules: mixed case for the sorting and the extension
// match, dotted names that must stay hidden, and notes.txt, which is listed only when no
// extensions are given.
struct Folder {
    kestreltest::ScratchDir dir{"kestrel-save"};
    Folder()
    {
        // Each stream is a temporary that ends with its statement, so the file is written and
        // closed before the next one is made.
        for (const char* f : {"Bank.fxb", "b.FXP", "a.fxp", "notes.txt", ".hidden.fxp"})
            std::ofstream(dir.file(f)) << "x";
        for (const char* d : {"zeta", "Alpha", ".cache"}) fs::create_directory(dir.path() / d);
    }
    std::string path() const { return dir.path().string(); }
};

// Sends one key press per byte, so the text must be ASCII: a character of several bytes would
// arrive in pieces.
void type(SavePanel& panel, const std::string& text)
{
    for (char c : text) {
        const char s[2] = {c, 0};
        panel.OnKeyDown(IKeyPress(s, kVK_NONE));
    }
}

void doubleClick(SavePanel& panel, const IRECT& r)
{
    for (int i = 0; i < 2; ++i) {
        panel.OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
        panel.OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
    }
}

// Folders get a slash at the end, so comparing the list also checks which entries are folders.
std::vector<std::string> names(const SavePanel& panel)
{
    std::vector<std::string> out;
    for (const auto& e : panel.GetEntries()) out.push_back(e.folder ? e.name + "/" : e.name);
    return out;
}
}  // namespace

TEST(SavePanel, ListsTheFoldersThenTheFilesOfItsExtensions)
{
    Folder f;
    SavePanel panel(f.path(), "Trumpet.fxp", "fxp fxb");
    // The parent comes first, then folders, then files, each group sorted without regard to case:
    // "b.FXP" precedes "Bank.fxb" because '.' sorts before 'a'.
    EXPECT_EQ(names(panel), (std::vector<std::string>{"../", "Alpha/", "zeta/", "a.fxp", "b.FXP", "Bank.fxb"}));
    EXPECT_EQ(panel.GetNameField().GetText(), "Trumpet.fxp");
    // 11 is the length of "Trumpet.fxp", so the extension is selected along with the name.
    EXPECT_EQ(panel.GetNameField().SelectionEnd() - panel.GetNameField().SelectionStart(), 11u) << "selected";
    SavePanel every(f.path(), "", "");
    // The seven are "..", two folders and four files, now with notes.txt; the dotted names are
    // still left out.
    EXPECT_EQ(names(every).size(), 7u) << "every file without extensions";
    // A folder that is not there starts at home.
    kestreltest::EnvGuard env;
    env.set("HOME", f.path());
    EXPECT_EQ(SavePanel("/no/such/folder", "x", "fxp").GetFolder(), f.path());
}

TEST(SavePanel, SavesUnderANewNameTypedOrAFileClickedAndAsksBeforeReplacing)
{
    Folder f;
    SavePanel panel(f.path(), "Trumpet.fxp", "fxp");
    // The proposed name starts out selected, so the typed text replaces it instead of being added
    // to it.
    type(panel, "New Lead.fxp");
    panel.OnKeyDown(key(kVK_RETURN));
    EXPECT_EQ(panel.GetState(), SavePanel::EState::Chosen);
    EXPECT_EQ(panel.GetPath(), f.dir.file("New Lead.fxp"));
    EXPECT_TRUE(panel.IsDone());

    // A click on a file takes its name; saving over it asks first.
    SavePanel over(f.path(), "Trumpet.fxp", "fxp");
    // Entry 3 is "a.fxp", after "..", "Alpha" and "zeta".
    const IRECT a = over.GetEntryBounds(3);
    over.OnMouseDown(a.MW(), a.MH(), IMouseMod(true));
    over.OnMouseUp(a.MW(), a.MH(), IMouseMod(true));
    EXPECT_EQ(over.GetNameField().GetText(), "a.fxp");
    const IRECT save = over.GetSaveButton();
    over.OnMouseDown(save.MW(), save.MH(), IMouseMod(true));
    over.OnMouseUp(save.MW(), save.MH(), IMouseMod(true));
    // The file exists, so saving stops at the question. The path can already be read, but the
    // panel is not done until Confirm(true).
    ASSERT_EQ(over.GetState(), SavePanel::EState::Confirming);
    EXPECT_FALSE(over.IsDone());
    EXPECT_EQ(over.GetPath(), f.dir.file("a.fxp"));
    over.Confirm(false);
    EXPECT_EQ(over.GetState(), SavePanel::EState::Open) << "No: back to choosing";
    // After a No the name is still in the field, so saving again asks about the same file.
    over.Save();
    over.Confirm(true);
    EXPECT_EQ(over.GetState(), SavePanel::EState::Chosen);
    EXPECT_EQ(over.GetPath(), f.dir.file("a.fxp"));

    SavePanel cancelled(f.path(), "x", "fxp");
    cancelled.OnKeyDown(key(kVK_ESCAPE));
    EXPECT_EQ(cancelled.GetState(), SavePanel::EState::Cancelled);
    EXPECT_EQ(cancelled.GetPath(), "");
}

TEST(SavePanel, NamesOfFoldersOpenThemAndBadFoldersSaySo)
{
    Folder f;
    // What is typed into an empty name field, and what saving then leaves behind; path is empty
    // when nothing was chosen.
    struct Case {
        std::string typed;
        SavePanel::EState state;
        std::string folder, path;
        bool error;
    };
    // A folder's name opens it. A path to a file is chosen without moving the listed folder, and
    // ".." is resolved in the result. A missing folder gives an error and leaves the panel open,
    // while blanks alone do nothing and give no error.
    const Case cases[] = {
        {"Alpha", SavePanel::EState::Open, f.dir.file("Alpha"), "", false},
        {"zeta/Deep.fxp", SavePanel::EState::Chosen, f.path(), f.dir.file("zeta/Deep.fxp"), false},
        {f.dir.file("Alpha") + "/../a.fxp", SavePanel::EState::Confirming, f.path(), f.dir.file("a.fxp"), false},
        {"missing/x.fxp", SavePanel::EState::Open, f.path(), "", true},
        {"missing/", SavePanel::EState::Open, f.path(), "", true},
        {"   ", SavePanel::EState::Open, f.path(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SavePanel panel(f.path(), "", "fxp");
        type(panel, c.typed);
        panel.Save();
        EXPECT_EQ(panel.GetState(), c.state);
        EXPECT_EQ(panel.GetFolder(), c.folder);
        EXPECT_EQ(panel.GetPath(), c.path);
        // Only the presence of a message is compared, so its wording may change freely.
        EXPECT_EQ(!panel.GetError().empty(), c.error) << panel.GetError();
    }
}

TEST(SavePanel, ADoubleClickOpensAFolderAndDotDotTheOneAbove)
{
    Folder f;
    SavePanel panel(f.path(), "Trumpet.fxp", "fxp");
    doubleClick(panel, panel.GetEntryBounds(1));
    EXPECT_EQ(panel.GetFolder(), f.dir.file("Alpha"));
    // Alpha is empty, which leaves only the way back up at entry 0.
    EXPECT_EQ(names(panel), (std::vector<std::string>{"../"}));
    EXPECT_EQ(panel.GetNameField().GetText(), "Trumpet.fxp") << "the name stays";
    doubleClick(panel, panel.GetEntryBounds(0));
    EXPECT_EQ(panel.GetFolder(), f.path());
    // Keys move over the list; a file reached takes its name.
    for (int i = 0; i < 4; ++i) panel.OnKeyDown(key(kVK_DOWN));
    // Four presses end on entry 3, so the first one lands on entry 0 and the folders are passed on
    // the way.
    EXPECT_EQ(panel.GetNameField().GetText(), "a.fxp");
    SavePanel root("/", "", "");
    // The conditional keeps an empty list from being indexed.
    EXPECT_NE(root.GetEntries().empty() ? "" : root.GetEntries()[0].name, "..") << "nothing above the root";
}

TEST(SavePanel, DrawsOffscreenAtItsSize)
{
    GFX_REQUIRE_GL();
    Folder f;
    for (float scale : {1.f, 2.f}) {
        SavePanel panel(f.path(), "Trumpet.fxp", "fxp", scale);
        const int w = panel.PreferredWidth(), h = panel.PreferredHeight();
        // The preferred size already includes the scale: 520 pixels at 1 and 1040 at 2, with 2
        // pixels of slack.
        EXPECT_NEAR(w, 520 * scale, 2);
        ASSERT_TRUE(SharedTarget()->Begin(w, h));
        ASSERT_TRUE(panel.CreateDrawContext());
        panel.Draw(w, h);
        const auto rgba = SharedTarget()->ReadPixels();
        panel.ReleaseDrawContext();
        int dark = 0, selected = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] < 80 && rgba[i + 1] < 80) ++dark;
            // An exact match, so blended edge pixels do not count. The green of 110 also keeps
            // this colour out of the dark count above.
            if (rgba[i] == 52 && rgba[i + 1] == 110 && rgba[i + 2] == 200) ++selected;
        }
        EXPECT_GT(dark, 200) << "labels, names and buttons";
        EXPECT_GT(selected, 100) << "the proposed name, selected";
        EXPECT_FALSE(panel.IsDirty());
    }
}
