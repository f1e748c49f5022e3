// The option menu: its items in each state, choices to commands, and the commands' questions
// and file dialogs.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "panel_fixture.h"
#include "kestrel.layout.h"

using namespace editortest;

namespace {

// The menu as text: one line per item, submenus indented, with their states.
std::string snapshot(const IPopupMenu& menu, const std::string& indent = "")
{
    std::ostringstream out;
    for (int i = 0; i < menu.NItems(); ++i) {
        const IPopupMenu::Item* item = menu.GetItem(i);
        if (item->GetIsSeparator()) {
            out << indent << "---\n";
            continue;
        }
        out << indent << item->GetText();
        if (!item->GetEnabled()) out << " (disabled)";
        if (item->GetChecked()) out << " (ticked)";
        out << "\n";
        if (item->GetSubmenu()) out << snapshot(*item->GetSubmenu(), indent + "  ");
    }
    return out.str();
}

class OptionMenuTest : public EditorTest {
protected:
    IQFOptionMenu& openMenu()
    {
        if (!ui) openEditor();
        auto* menu = controlsOf<IQFOptionMenu>().at(0);
        clickCentre(*menu);
        return *menu;
    }
    // Chooses item k of the top menu (submenu < 0) or of the submenu at that top position.
    void choose(IQFOptionMenu& menu, int submenu, int k)
    {
        IPopupMenu* in = submenu < 0 ? &menu.menu : menu.menu.GetItem(submenu)->GetSubmenu();
        ASSERT_NE(in, nullptr);
        in->SetChosenItemIdx(k);
        platform.AnswerMenu(in);
    }
};

const char* const kMenuFresh = R"(Copy Program
Paste Program... (disabled)
Init Program
---
Load Program...
  Full Program
  Sound only
  Sequence only
Save Program
Load Bank...
  Load FXB Bank File
  ---
  Restore Poly-800 Factory Sounds
  Restore the Quillfern Factory Sounds
Save Bank
---
Load SysEx/Tape...
  Load SysEx Bank Data
  Load SysEx Sequence
  ---
  Load Tape Bank Data
  Load Tape Sequence
Save SysEx...
  Save SysEx Data (EX-800)
  Save SysEx Data (MIDI Dump Kit)
  Save SysEx Data (Poly-800 II)
---
Select Startup Bank
Load Startup Bank (disabled)
Unselect Startup Bank (disabled)
---
Default Path for Program Files...
Global MIDI Settings...
  MIDI Thru
  Ignore Program Change
Reload Configuration
Save Configuration
---
Show All Parameters
---
Window Size
  50%
  75%
  100%
  200%
  400%
  800%
Save Window Size
---
Go Online...
  Check Online for Update
  Visit quillfern-music.com
)";

TEST_F(OptionMenuTest, ItemsAndStatesFollowTheSettingsOfTheClick)
{
    IQFOptionMenu& menu = openMenu();
    EXPECT_EQ(platform.shownMenu, &menu.menu);
    EXPECT_EQ(snapshot(menu.menu), kMenuFresh);
    platform.AnswerMenu(nullptr);

    k->copyPreset();
    k->startupFxbPath.Set("/banks/start.fxb");
    k->midiThru = true;
    k->showParameters = true;
    openMenu();
    const std::string shown = snapshot(menu.menu);
    EXPECT_NE(shown.find("Paste Program...\n  Full Program\n  Sound only\n  Sequence only\n"), std::string::npos);
    EXPECT_NE(shown.find("Load Startup Bank\nUnselect Startup Bank\n"), std::string::npos);
    EXPECT_NE(shown.find("  MIDI Thru (ticked)\n  Ignore Program Change\n"), std::string::npos);
    EXPECT_NE(shown.find("Show All Parameters (ticked)\n"), std::string::npos);
}

TEST_F(OptionMenuTest, ChoicesBecomeCommands)
{
    k->copyPreset();
    IQFOptionMenu& menu = openMenu();
    const struct {
        int submenu, k, command;
    } cases[] = {
        {-1, 0, 0},   {-1, 2, 2},   {-1, 3, -1},  {-1, 5, 5},   {-1, 7, 7},   {-1, 12, 12}, {-1, 13, 13},
        {-1, 14, 14}, {-1, 16, 16}, {-1, 18, 18}, {-1, 19, 19}, {-1, 21, 21}, {-1, 24, 24}, {-1, 1, -1},
        {1, 0, 31},   {1, 1, 32},   {1, 2, 33},   {4, 0, 34},   {4, 2, 36},   {6, 0, 37},   {6, 1, -1},
        {6, 2, 39},   {6, 3, 40},   {9, 0, 41},   {9, 1, 42},   {9, 2, -1},   {9, 3, 44},   {9, 4, 45},
        {10, 0, 46},  {10, 2, 48},  {17, 0, 27},  {17, 1, 28},  {26, 0, 29},  {26, 1, 30},  {23, 1, -1},
    };
    for (const auto& c : cases) {
        IPopupMenu* in = c.submenu < 0 ? &menu.menu : menu.menu.GetItem(c.submenu)->GetSubmenu();
        EXPECT_EQ(menu.commandOf(in, c.k), c.command) << c.submenu << "/" << c.k;
    }
    EXPECT_EQ(menu.commandOf(nullptr, 0), -1);
}

TEST_F(OptionMenuTest, WindowSizeSubmenuResizesWithoutRunningCommandOne)
{
    IQFOptionMenu& menu = openMenu();
    choose(menu, File::WindowSizeMenu, 1);
    EXPECT_FLOAT_EQ(k->editorScale, 0.375f);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(OptionMenuTest, VisitOpensTheWebSite)
{
    IQFOptionMenu& menu = openMenu();
    choose(menu, File::GoOnlineMenu, 1);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].rfind("https://", 0), 0u);
}

// Every question: its text and caption, and whether the command ran for Yes, No and a box
// that could not be shown.
TEST_F(OptionMenuTest, QuestionsGuardTheirCommands)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    k->startupFxbPath.Set("/no/such/bank.fxb");
    const std::string ini = k->iniPath.Get();
    const struct {
        File::Command command;
        const char* text;
        const char* caption;
        bool onYesOnly;
    } questions[] = {
        {File::InitProgram, "Do you really want to initialize the current program?", "Initialize Program", false},
        {File::PasteWholeProgram, "Do you really want to overwrite the current program?", "Paste Program", false},
        {File::PasteSoundOnly, "Do you really want to overwrite the sound data of the current program?",
         "Paste Program", false},
        {File::PasteSequenceOnly, "Do you really want to overwrite the sequence data of the current program?",
         "Paste Program", false},
        {File::RestorePoly800Sounds, "Do you really want to overwrite all programs?", "Restore Poly-800 Factory Sounds",
         false},
        {File::RestoreInitSounds, "Do you really want to overwrite all programs?",
         "Restore the Quillfern Factory Sounds", false},
        {File::UnselectStartupBank, "The Startup Bank is:\n/no/such/bank.fxb\n\nDo you really want to unselect it?",
         "Unselect Startup Bank", false},
        {File::LoadStartupBank, "The Startup Bank is:\n/no/such/bank.fxb\n\nDo you really want to reload all programs?",
         "Load Startup Bank", false},
        {File::ReloadConfiguration, nullptr, "Reload Configuration", true},
        {File::SaveConfiguration, nullptr, "Save Configuration", true},
    };
    for (const auto& q : questions) {
        for (EMsgBoxResult answer : {kMsgBoxResultYes, kMsgBoxResultNo, kMsgBoxNoResult}) {
            dialogs.answer = answer;
            dialogs.shown.clear();
            k->startupFxbPath.Set("/no/such/bank.fxb");
            menu->runCommand(q.command);
            ASSERT_GE(dialogs.shown.size(), 1u) << q.command;
            EXPECT_EQ(dialogs.shown[0].caption, q.caption);
            EXPECT_EQ(dialogs.shown[0].type, kMsgBoxYesNo);
            if (q.text) {
                EXPECT_EQ(dialogs.shown[0].text, q.text);
            }
            const bool ran = answer == kMsgBoxResultYes;
            if (q.command == File::UnselectStartupBank) {
                EXPECT_EQ(k->startupFxbPath.empty(), ran) << answer;
            }
            if (q.command == File::LoadStartupBank) {
                ASSERT_EQ(dialogs.shown.size(), ran ? 2u : 1u) << answer;
                if (ran) {
                    EXPECT_EQ(dialogs.shown[1].text, "Cannot load file!");
                }
            }
        }
    }
    EXPECT_EQ(ini, k->iniPath.Get());
}

TEST_F(OptionMenuTest, InitProgramOnlyAfterAnythingButNo)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    k->setPlain(Param::VCFCutoff, 3);
    dialogs.answer = kMsgBoxResultNo;
    menu->runCommand(File::InitProgram);
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 3);
    dialogs.answer = kMsgBoxResultYes;
    menu->runCommand(File::InitProgram);
    EXPECT_NE(k->GetParam(Param::VCFCutoff)->Value(), 3);
}

TEST_F(OptionMenuTest, SaveProgramProposesTheNameWithoutIllegalCharacters)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    k->ModifyCurrentPreset("A/B: C");
    const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "programs";
    std::filesystem::create_directories(folder);
    platform.fileAnswer = (folder / "A_B_ C.fxp").string();
    menu->runCommand(File::SaveProgram);
    ASSERT_EQ(platform.prompts.size(), 1u);
    EXPECT_EQ(platform.prompts[0].fileName, "A_B_ C");
    EXPECT_EQ(platform.prompts[0].extensions, "fxp");
    EXPECT_EQ(platform.prompts[0].action, EFileAction::Save);
    EXPECT_TRUE(std::filesystem::exists(folder / "A_B_ C.fxp"));
    EXPECT_EQ(std::string(IQFOptionMenu::pathToPrograms.Get()), folder.string());

    menu->runCommand(File::LoadWholeProgram);  // the next panel starts where the last file was
    EXPECT_EQ(platform.prompts.back().folder, folder.string());
}

TEST_F(OptionMenuTest, FailedLoadsAndSavesSayCannot)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::filesystem::path home = getenv("HOME");
    {
        std::ofstream junk(home / "junk.fxb");
        junk << "not a bank";
    }
    const struct {
        File::Command command;
        std::string answer;
        const char* text;
    } cases[] = {
        {File::LoadFxbBank, (home / "junk.fxb").string(), "Cannot load file!"},
        {File::LoadWholeProgram, (home / "junk.fxb").string(), "Cannot load file!"},
        {File::LoadSysExBank, (home / "junk.fxb").string(), "Cannot load file!"},
        {File::LoadSysExSequence, (home / "junk.fxb").string(), "Cannot load file!"},
        {File::SaveBank, (home / "missing" / "x.fxb").string(), "Cannot save file!"},
        {File::SaveSysExEX800, (home / "missing" / "x.syx").string(), "Cannot save file!"},
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        platform.fileAnswer = c.answer;
        menu->runCommand(c.command);
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.command;
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(dialogs.shown[0].caption, "Error");
    }
    dialogs.shown.clear();
    platform.fileAnswer.clear();  // cancelled panels do nothing
    for (File::Command c : {File::LoadFxbBank, File::SaveBank, File::LoadSysExBank, File::SaveSysExPoly800II})
        menu->runCommand(c);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(OptionMenuTest, AConfigurationSaveThatFailsSaysSo)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::string ini = k->iniPath.Get();
    k->iniPath.Set(getenv("HOME"));  // a folder: nothing can be saved there
    dialogs.answer = kMsgBoxResultYes;
    for (const File::Command c : {File::SaveConfiguration, File::SaveWindowSize}) {
        dialogs.shown.clear();
        menu->runCommand(c);
        ASSERT_FALSE(dialogs.shown.empty()) << c;
        EXPECT_EQ(dialogs.shown.back().text, "Cannot save file!") << c;
        EXPECT_EQ(dialogs.shown.back().caption, "Error") << c;
    }
    k->iniPath.Set(ini.c_str());
}

TEST_F(OptionMenuTest, SysExExportThenImportRoundTrips)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::string path = (std::filesystem::path(getenv("HOME")) / "bank.syx").string();
    platform.fileAnswer = path;
    menu->runCommand(File::SaveSysExPoly800II);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_TRUE(std::filesystem::exists(path));
    menu->runCommand(File::LoadSysExBank);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Poly-800 II SysEx Data Loaded");
}

TEST_F(OptionMenuTest, DefaultProgramPathKeepsTheFolderOfTheConfirmedPath)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::string before = k->programPath.Get();
    platform.fileAnswer.clear();
    menu->runCommand(File::DefaultProgramPath);
    EXPECT_EQ(std::string(k->programPath.Get()), before);
    ASSERT_EQ(platform.prompts.size(), 1u);
    EXPECT_EQ(platform.prompts[0].fileName, "[file name is ignored]");
    EXPECT_EQ(platform.prompts[0].extensions, " ");

    const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "Programs";
    std::filesystem::create_directories(folder);
    platform.fileAnswer = (folder / "[file name is ignored]").string();
    menu->runCommand(File::DefaultProgramPath);
    EXPECT_EQ(std::string(IQFOptionMenu::pathToPrograms.Get()), folder.string());
    EXPECT_EQ(std::string(k->programPath.Get()), folder.string());
}

TEST_F(OptionMenuTest, TogglesFlipAndSaveTheirSetting)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    menu->runCommand(File::MidiThru);
    EXPECT_TRUE(k->midiThru);
    menu->runCommand(File::IgnoreProgramChange);
    EXPECT_TRUE(k->ignoreProgramChange);
    menu->runCommand(File::ShowAllParameters);
    EXPECT_TRUE(k->showParameters);
    play::TestKestrel other;  // reads the configuration the toggles wrote
    EXPECT_TRUE(other.midiThru);
    EXPECT_TRUE(other.ignoreProgramChange);
    EXPECT_TRUE(other.showParameters);
}

TEST(FilePaths, FolderOfAPath)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/Volumes/D/dumps/bank.syx", "/Volumes/D/dumps"},
        {"bank.syx", ""},
        {"/bank.syx", ""},
        {"C:\\dumps\\bank.syx", "C:\\dumps"},
        {"a/b/", "a/b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        WDL_String folder("junk");
        makeNewFilePath(folder, WDL_String(c.path));
        EXPECT_STREQ(folder.Get(), c.folder) << c.path;
    }
    char name[] = "A/B: C \"*<>?\\|x";
    IQFOptionMenu::replaceIllegalFileChar(name);
    EXPECT_STREQ(name, "A_B_ C _______x");
}

}  // namespace
