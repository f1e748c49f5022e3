// The option menu: its items in each state, choices to commands, and the commands' questions
// and file dialogs.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "kestrel.layout.h"
#include "profile.h"

using namespace editortest;

namespace {

// The menu as text: one line per item, submenus indented, with their states.
std::string snapshot(const IPopupMenu& menu, const std::string& indent = "")
{
    // Calls itself for each submenu with two more spaces of indent. A state is written after the
    // text, disabled before ticked, so a search for an item's text followed directly by a line
    // break also proves that the item has neither state.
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
    // Opens the editor just when none is open, so a second call clicks the same control again and
    // shows how its menu follows settings changed in between. The reference is good until the
    // editor closes.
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
        // Positions count separators too: Load Bank is item 6 of the top menu because the line
        // after Init Program takes number 3.
        IPopupMenu* in = submenu < 0 ? &menu.menu : menu.menu.GetItem(submenu)->GetSubmenu();
        ASSERT_NE(in, nullptr);
        in->SetChosenItemIdx(k);
        platform.AnswerMenu(in);
    }
};

// The whole menu with nothing copied and no start-up bank selected. The order matters beyond its
// look, because a top-level item's position is also its command number, so inserting a line here
// moves the numbers of those after it.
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
    // Dismisses the first menu before the settings change, so that the next click opens it anew.
    platform.AnswerMenu(nullptr);

    k->copyPreset();
    // Set directly, without a file behind it: the two start-up items depend on a path being
    // selected, and building the menu does not need the bank itself.
    k->startupFxbPath.Set("/banks/start.fxb");
    k->midiThru = true;
    k->showParameters = true;
    openMenu();
    const std::string shown = snapshot(menu.menu);
    // Paste Program has a submenu only once a program was copied; before that it is a single
    // disabled line, as in the text above.
    EXPECT_NE(shown.find("Paste Program...\n  Full Program\n  Sound only\n  Sequence only\n"), std::string::npos);
    EXPECT_NE(shown.find("Load Startup Bank\nUnselect Startup Bank\n"), std::string::npos);
    EXPECT_NE(shown.find("  MIDI Thru (ticked)\n  Ignore Program Change\n"), std::string::npos);
    EXPECT_NE(shown.find("Show All Parameters (ticked)\n"), std::string::npos);
}

TEST_F(OptionMenuTest, ChoicesBecomeCommands)
{
    // With a copied program, Paste Program opens a submenu, so item 1 of the top menu gives -1
    // below and its three choices give 31 to 33.
    k->copyPreset();
    IQFOptionMenu& menu = openMenu();
    // Top-level items give their own position, up to 26. Submenu items are numbered on from 27:
    // MIDI 27 and 28, online 29 and 30, paste from 31, load program from 34, load bank from 37,
    // load SysEx or tape from 41, save SysEx from 46. A separator uses up a number but gives -1,
    // so in the load bank submenu 37 is followed by 39. The window size submenu has no commands.
    // Items 13 and 14 give their number even while disabled.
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
    // A dismissed menu arrives as a null pointer and must not turn into a command.
    EXPECT_EQ(menu.commandOf(nullptr, 0), -1);
}

TEST_F(OptionMenuTest, WindowSizeSubmenuResizesWithoutRunningCommandOne)
{
    IQFOptionMenu& menu = openMenu();
    // Item 1 of this submenu is 75%, which stands for scale 0.375. Position 1 of the top menu is
    // Paste Program, so a choice handled without regard to its submenu would act on the wrong
    // item.
    choose(menu, File::WindowSizeMenu, 1);
    EXPECT_FLOAT_EQ(k->editorScale, 0.375f);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(OptionMenuTest, VisitOpensTheWebSite)
{
    IQFOptionMenu& menu = openMenu();
    choose(menu, File::GoOnlineMenu, 1);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    // Looking for the prefix at position 0 checks that a secure web address is opened without
    // tying the test to the address itself.
    EXPECT_EQ(dialogs.opened[0].rfind("https://", 0), 0u);
}

using kestreltest::fileContents;

// Every question of the menu: its text and caption; its command runs after Yes, and after No,
// or a box that could not be shown (which answers No), nothing changes.
TEST_F(OptionMenuTest, QuestionsGuardTheirCommands)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    // A copy, since later lines read and compare the file by this name while commands run on the
    // plug-in.
    const std::string ini = k->iniPath.Get();
    const std::string bank = (std::filesystem::path(getenv("HOME")) / "start.fxb").string();
    auto cutoff = [&] { return k->GetParam(Param::VCFCutoff)->Value(); };
    auto firstName = [&] { return std::string(k->GetPresetName(0)); };

    // The factory banks of the built bundle fill every slot; the start-up bank's first program
    // is "Banked"; the clipboard holds cutoff 3 and one step.
    k->pluginPath.Set((std::filesystem::path(KESTREL_RESOURCES_DIR) / ".." / ".." / "..").string().append("/").c_str());
    ASSERT_TRUE(k->restoreFactorySounds(false));
    // The lambdas read slot 0, while ModifyCurrentPreset changes the current slot, so the two have
    // to be the same one for the checks below to mean anything.
    ASSERT_EQ(k->GetCurrentPresetIdx(), 0);
    k->ModifyCurrentPreset("Banked");
    ASSERT_TRUE(k->SaveBankAsFXB(bank.c_str()));
    // Copied with cutoff 3 and one step, then compared with a program that has cutoff 7 and no
    // step. A full paste gives 3 and one step, sound only gives 3 and none, sequence only gives 7
    // and one step, so each command leaves a result of its own.
    k->setPlain(Param::VCFCutoff, 3);
    k->sequence = {SeqStep{{{60, 100}}, false}};
    k->copyPreset();
    // Before every question: program 1-1 "Mine" with cutoff 7 and no sequence, the start-up
    // bank selected, "MIDI Thru" off in memory and in the file.
    auto arrange = [&] {
        // Runs ahead of every single answer, because a Yes changes the program, the start-up bank
        // or the configuration that the next case starts from.
        k->setPlain(Param::VCFCutoff, 7);
        k->sequence.clear();
        k->ModifyCurrentPreset("Mine");
        k->setStartupFxb(bank.c_str());
        k->midiThru = false;
        WritePrivateProfileString("MIDI Global", "MIDI Thru", "false", ini.c_str());
    };
    // A question's text with the file it names in place of its "%s".
    auto naming = [](std::string text, const std::string& file) { return text.replace(text.find("%s"), 2, file); };
    char thruInFile[16] = {};
    // Reads the setting from the file and not from memory, because saving the configuration has
    // its effect there. A missing key reads as empty and counts as not written.
    auto thruWritten = [&] {
        GetPrivateProfileString("MIDI Global", "MIDI Thru", "", thruInFile, sizeof thruInFile, ini.c_str());
        return std::string(thruInFile) == "true";
    };

    // Each row's ran has to be false in the arranged state and true after the command, otherwise
    // the answers could not be told apart. Reloading starts with the setting on in the file and
    // off in memory; saving starts the other way round. An empty arrangeMore means that the common
    // arrangement is enough.
    const struct {
        File::Command command;
        std::string text;
        const char* caption;
        std::function<void()> arrangeMore;
        std::function<bool()> ran;
    } questions[] = {
        {File::InitProgram,
         "Do you really want to initialize the current program?",
         "Initialize Program",
         {},
         [&] { return firstName() == "Program 1-1" && cutoff() == k->GetParam(Param::VCFCutoff)->GetDefault(); }},
        {File::PasteWholeProgram,
         "Do you really want to overwrite the current program?",
         "Paste Program",
         {},
         [&] { return cutoff() == 3 && k->sequence.size() == 1; }},
        {File::PasteSoundOnly,
         "Do you really want to overwrite the sound data of the current program?",
         "Paste Program",
         {},
         [&] { return cutoff() == 3 && k->sequence.empty(); }},
        {File::PasteSequenceOnly,
         "Do you really want to overwrite the sequence data of the current program?",
         "Paste Program",
         {},
         [&] { return cutoff() == 7 && k->sequence.size() == 1; }},
        {File::RestorePoly800Sounds,
         "Do you really want to overwrite all programs?",
         "Restore Poly-800 Factory Sounds",
         {},
         [&] { return firstName() == "Solid Bass"; }},
        {File::RestoreInitSounds,
         "Do you really want to overwrite all programs?",
         "Restore the Quillfern Factory Sounds",
         {},
         [&] { return firstName() == "God Bass"; }},
        {File::LoadStartupBank,
         naming("The Startup Bank is:\n%s\n\nDo you really want to reload all programs?", bank),
         "Load Startup Bank",
         {},
         [&] { return firstName() == "Banked"; }},
        {File::UnselectStartupBank,
         naming("The Startup Bank is:\n%s\n\nDo you really want to unselect it?", bank),
         "Unselect Startup Bank",
         {},
         [&] { return k->startupFxbPath.empty(); }},
        {File::ReloadConfiguration,
         naming("The INI configuration file is:\n%s\n\nDo you really want to reload it?", ini), "Reload Configuration",
         [&] { WritePrivateProfileString("MIDI Global", "MIDI Thru", "true", ini.c_str()); },
         [&] { return k->midiThru.load(); }},
        {File::SaveConfiguration,
         naming("The INI configuration file is:\n%s\n\nDo you really want to overwrite it?", ini), "Save Configuration",
         [&] { k->midiThru = true; }, thruWritten},
    };
    for (const auto& q : questions) {
        for (EMsgBoxResult answer : {kMsgBoxResultYes, kMsgBoxResultNo, kMsgBoxNoResult}) {
            SCOPED_TRACE(testing::Message() << "command " << q.command << ", answer " << answer);
            arrange();
            if (q.arrangeMore) q.arrangeMore();
            // The state and the file are recorded after both arrangements, since these write to
            // them too. Comparing the serialized bytes catches a change to anything the state
            // holds, not just to the values named in the row.
            IByteChunk state;
            ASSERT_TRUE(k->SerializeState(state));
            const std::vector<uint8_t> stateBefore(state.GetData(), state.GetData() + state.Size());
            const std::string iniBefore = fileContents(ini), nameBefore = firstName();
            const bool thruBefore = k->midiThru;

            // The answer has to be in place before the command runs, because the box is answered
            // inside that call.
            dialogs.answer = answer;
            dialogs.shown.clear();
            menu->runCommand(q.command);
            // One box also after Yes: a command that succeeds here reports nothing further.
            ASSERT_EQ(dialogs.shown.size(), 1u) << "the question alone";
            EXPECT_EQ(dialogs.shown[0], (RecordingDialogs::Box{q.text, q.caption, kMsgBoxYesNo}));
            // After Yes the changes are wanted, so the comparisons with the recorded state apply
            // to the two refusals alone.
            if (answer == kMsgBoxResultYes) {
                EXPECT_TRUE(q.ran());
                continue;
            }
            EXPECT_FALSE(q.ran());
            IByteChunk after;
            ASSERT_TRUE(k->SerializeState(after));
            EXPECT_EQ(std::vector<uint8_t>(after.GetData(), after.GetData() + after.Size()), stateBefore);
            EXPECT_EQ(fileContents(ini), iniBefore);
            EXPECT_EQ(firstName(), nameBefore);
            EXPECT_EQ(k->startupFxbPath.Get(), bank);
            EXPECT_EQ(k->midiThru, thruBefore);
        }
    }
}

TEST_F(OptionMenuTest, SaveProgramProposesTheNameWithoutIllegalCharacters)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    // The slash and the colon cannot stay in a file name and become underscores, which makes A_B_
    // C; the space is kept. The proposed name comes without the extension, which the panel gets
    // separately.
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
    // The folder is a static member of the menu class, so it is not tied to one menu object or one
    // opening of the editor.
    EXPECT_EQ(std::string(IQFOptionMenu::pathToPrograms.Get()), folder.string());

    menu->runCommand(File::LoadWholeProgram);  // the next panel starts where the last file was
    EXPECT_EQ(platform.prompts.back().folder, folder.string());
}

TEST_F(OptionMenuTest, SavesAnsweredAfterTheCommandReturnedStillSaveAndRememberTheFolder)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "later";
    std::filesystem::create_directories(folder);
    // The file panel now holds back its answer: runCommand returns first, and the saving happens
    // when AnswerLater delivers the path. The command must therefore not rely on anything that
    // ends with its own call.
    platform.answerLater = true;
    const struct {
        File::Command command;
        const char* name;
    } cases[] = {
        {File::SaveProgram, "Later.fxp"}, {File::SaveBank, "Later.fxb"}, {File::SaveSysExMidiDumpKit, "Later.syx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.fileAnswer = (folder / c.name).string();
        menu->runCommand(c.command);
        // Nothing may be written yet, as the user has not named a file at this point.
        EXPECT_FALSE(std::filesystem::exists(folder / c.name));
        platform.AnswerLater();
        EXPECT_TRUE(std::filesystem::exists(folder / c.name));
        // The message is put together only when the check fails, so shown[0] is not read while the
        // list is empty.
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;
    }
    // Programs and banks share one remembered folder, SysEx files have their own. Both point to
    // the same place here because all three files went there.
    EXPECT_EQ(std::string(IQFOptionMenu::pathToPrograms.Get()), folder.string());
    EXPECT_EQ(std::string(IQFOptionMenu::pathToSysEx.Get()), folder.string());

    // Cancelled later: nothing.
    platform.fileAnswer.clear();
    menu->runCommand(File::SaveBank);
    platform.AnswerLater();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(OptionMenuTest, FailedLoadsAndSavesSayCannot)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::filesystem::path home = getenv("HOME");
    {
        // The inner block closes the stream, so the text is on disk before a command tries to read
        // it.
        std::ofstream junk(home / "junk.fxb");
        junk << "not a bank";
    }
    // The loads get a file that exists but holds none of the expected formats. The saves get a
    // path in a folder that was not created, so the file cannot be opened for writing.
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
    // An empty answer stands for a cancelled panel, which is neither an error nor a success and
    // must not bring up a box.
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
    // Saving the configuration asks first, so the failure is reached only through a Yes and its
    // box is the second one. Saving the window size asks nothing. That is why the checks look at
    // the last box and not at the number of boxes.
    dialogs.answer = kMsgBoxResultYes;
    for (const File::Command c : {File::SaveConfiguration, File::SaveWindowSize}) {
        dialogs.shown.clear();
        menu->runCommand(c);
        ASSERT_FALSE(dialogs.shown.empty()) << c;
        EXPECT_EQ(dialogs.shown.back().text, "Cannot save file!") << c;
        EXPECT_EQ(dialogs.shown.back().caption, "Error") << c;
    }
    // Points the plug-in back at its real file, which the folder had replaced for the duration of
    // the test.
    k->iniPath.Set(ini.c_str());
}

TEST_F(OptionMenuTest, SysExExportThenImportRoundTrips)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::string path = (std::filesystem::path(getenv("HOME")) / "bank.syx").string();
    platform.fileAnswer = path;
    menu->runCommand(File::SaveSysExPoly800II);
    // A successful export is silent, while an import reports what it loaded, so the single box
    // below comes from the import. Its caption shows that the format was recognized from the file,
    // since the load command does not name one.
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_TRUE(std::filesystem::exists(path));
    menu->runCommand(File::LoadSysExBank);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Poly-800 II SysEx Data Loaded");
}

// A SysEx file whose checksum does not match: the menu asks; No (or a box that could not be
// shown) loads nothing and says nothing more; Yes loads it as it reads and tells so.
TEST_F(OptionMenuTest, ADamagedSysExLoadsOnlyAfterYes)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    const std::string path = (std::filesystem::path(getenv("HOME")) / "damaged.syx").string();
    k->sequence = {SeqStep{{{60, 100}}, false}};
    ASSERT_TRUE(k->saveBankToSysEx(path.c_str(), Properties::EX800));
    std::string file = fileContents(path);
    // The index is 4 + 2 * (288 + 63 + 6) = 718. Flipping a bit changes the data but not the
    // stored checksum, so the two no longer agree. 0x08 leaves the top bit alone, which has to
    // stay clear in SysEx data bytes.
    file[4 + 2 * (288 + 21 * 3 + 6)] ^= 0x08;  // slot 3's cutoff
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the menu reads it. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    // The saved file holds one step, so an empty sequence makes it visible whether a load took
    // place. The cleared state is also stored in the current slot before the slots are recorded.
    k->sequence.clear();
    k->ModifyCurrentPreset(nullptr);
    // Copies the stored bytes of the 64 programs, with their length given explicitly so that zero
    // bytes do not cut them short.
    const auto slots = [this] {
        std::vector<std::string> all;
        for (int p = 0; p < 64; ++p) {
            const IByteChunk& chunk = k->GetPreset(p)->mChunk;
            all.emplace_back(reinterpret_cast<const char*>(chunk.GetData()), static_cast<size_t>(chunk.Size()));
        }
        return all;
    };
    const auto before = slots();
    // Makes sure that the name expected after the last load is not there beforehand; otherwise the
    // final check would pass without any load.
    ASSERT_STRNE(k->GetPresetName(3), "Program 1-4");

    platform.fileAnswer = path;
    const RecordingDialogs::Box question{"The checksum does not match: the data may be damaged. Load it anyway?",
                                         "Damaged Data", kMsgBoxYesNo};
    // Both commands are tried with both refusals. Comparing the whole list of boxes shows that the
    // question came once and that no error or success message followed it.
    for (const File::Command command : {File::LoadSysExBank, File::LoadSysExSequence}) {
        for (const EMsgBoxResult answer : {kMsgBoxResultNo, kMsgBoxNoResult}) {
            dialogs.answer = answer;
            dialogs.shown.clear();
            menu->runCommand(command);
            EXPECT_EQ(dialogs.shown, std::vector{question}) << command << " " << answer;
            EXPECT_EQ(slots(), before);
            EXPECT_TRUE(k->sequence.empty());
        }
    }

    // After Yes the list holds two boxes in order, the question and then the report. The sequence
    // goes first, and the list is cleared before the bank so that each command is judged by its
    // own boxes.
    dialogs.answer = kMsgBoxResultYes;
    dialogs.shown.clear();
    menu->runCommand(File::LoadSysExSequence);
    EXPECT_EQ(dialogs.shown,
              (std::vector<RecordingDialogs::Box>{question,
                                                  {"Poly-800 I/II SysEx sequence was successfully loaded.",
                                                   "Poly-800 I/II SysEx Sequence Loaded", kMsgBoxOK}}));
    EXPECT_EQ(k->sequence.size(), 1u);
    dialogs.shown.clear();
    menu->runCommand(File::LoadSysExBank);
    EXPECT_EQ(dialogs.shown, (std::vector<RecordingDialogs::Box>{question,
                                                                 {"Poly/EX-800 SysEx data was successfully loaded.",
                                                                  "Poly/EX-800 SysEx Data Loaded", kMsgBoxOK}}));
    // The loaded bank names a slot by its place: index 3 is the fourth program of the first group,
    // hence 1-4.
    EXPECT_STREQ(k->GetPresetName(3), "Program 1-4");
}

TEST_F(OptionMenuTest, DefaultProgramPathKeepsTheFolderOfTheConfirmedPath)
{
    openEditor();
    auto* menu = controlsOf<IQFOptionMenu>().at(0);
    // The panel asks for a file although just a folder is wanted, so the proposed name is a notice
    // to the user. Cancelling must leave the configured folder as it was.
    const std::string before = k->programPath.Get();
    platform.fileAnswer.clear();
    menu->runCommand(File::DefaultProgramPath);
    EXPECT_EQ(std::string(k->programPath.Get()), before);
    ASSERT_EQ(platform.prompts.size(), 1u);
    EXPECT_EQ(platform.prompts[0].fileName, "[file name is ignored]");
    EXPECT_EQ(platform.prompts[0].extensions, " ");

    const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "Programs";
    std::filesystem::create_directories(folder);
    // The answer names a file that does not exist. The name is cut off and the folder is kept,
    // both for the next file panel and as the configured default.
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
    // Created after the toggles, since it takes its settings from the file. This shows that each
    // toggle saves at once, without the Save Configuration command.
    play::TestKestrel other;  // reads the configuration the toggles wrote
    EXPECT_TRUE(other.midiThru);
    EXPECT_TRUE(other.ignoreProgramChange);
    EXPECT_TRUE(other.showParameters);
}

TEST(FilePaths, FolderOfAPath)
{
    // The path is cut at its last separator, slash or backslash, and the separator goes too: a/b/
    // gives a/b, and /bank.syx gives an empty folder, not the root. A bare file name has no
    // folder.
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
        // Filled beforehand, so that an empty result has to be written and cannot be a string left
        // untouched.
        WDL_String folder("junk");
        makeNewFilePath(folder, WDL_String(c.path));
        EXPECT_STREQ(folder.Get(), c.folder) << c.path;
    }
    // An array and not a pointer to a literal, because the characters are replaced in place. The
    // length stays the same: the seven characters between the second space and the x become seven
    // underscores, and spaces are kept.
    char name[] = "A/B: C \"*<>?\\|x";
    IQFOptionMenu::replaceIllegalFileChar(name);
    EXPECT_STREQ(name, "A_B_ C _______x");
}

}  // namespace
