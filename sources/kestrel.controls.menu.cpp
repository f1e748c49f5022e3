// The option menu and its commands.

#include <cstring>
#include <string>

#include "http.h"
#include "kestrel.controls.h"
#include "kestrel.h"

// Builds the option menu afresh at each press, turns the chosen entry into a File::Command and
// runs it on the plug-in. A press goes through OnMouseDown to buildMenu; the answer comes back in
// OnPopupMenuSelection, where commandOf maps the menu and item index to a command for runCommand.
// Item order is part of the logic, since commands are computed from positions. File commands go
// through withFile, whose operation may run after runCommand has returned, so its callbacks hold
// their data by value. The remembered folders are static: every option menu in the process shares
// them, and the first command run fills them.
WDL_String IQFOptionMenu::pathToPrograms;
WDL_String IQFOptionMenu::pathToSysEx;
WDL_String IQFOptionMenu::pathToStartUp;
bool IQFOptionMenu::pathsSetUp = false;

namespace {

using namespace File;

// Upper bound for a formatted message; a very long path is cut here instead of growing the text
// without limit.
constexpr int kMessageLength = 1024;
// The proposed name of "Save Program" holds at most this many bytes of the program's name.
constexpr size_t kProposedNameLength = 63;

// The submenus' bases by top-menu position; -1 for the window sizes, which are no commands.
constexpr int kWindowSizeBase = -1;

// A null text becomes an empty string, so the %s in the format always has something valid to
// print. The format must take exactly one string.
std::string formatted(const char* format, const char* text)
{
    WDL_String s;
    s.AppendFormatted(kMessageLength, format, text ? text : "");
    return s.Get();
}

// The bytes of at most `limit` bytes of text that end on a whole UTF-8 character.
size_t utf8Cut(const char* text, size_t limit)
{
    // Looking one byte past the limit is enough to know whether the text is too long, without
    // measuring all of it.
    size_t n = strnlen(text, limit + 1);
    if (n <= limit) return n;
    // text[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the cut
    // would split a character, so it moves back to the lead byte. With limit 63 and a two-byte
    // character at bytes 62 and 63, n goes from 63 to 62 and the character is dropped whole.
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// The order of the three items must follow the order of the paste and load commands, because
// commandOf adds the item index to a base. Each call makes a new menu: Paste and Load need one
// each, as commandOf tells submenus apart by their pointers.
IPopupMenu* programChoices()
{
    auto* sub = new IPopupMenu("", 0, false);
    sub->AddItem("Full Program");
    sub->AddItem("Sound only");
    sub->AddItem("Sequence only");
    return sub;
}

}  // namespace

void makeNewFilePath(WDL_String& folder, const WDL_String& path)
{
    // Working on a copy lets folder and path be the same object.
    const std::string copy = path.Get();
    folder.Set(copy.c_str());
    // Searches from the end and stops before index 0. "C:\snd\a.fxp" has its last separator at
    // index 6 and gives "C:\snd"; "/a.fxp" has one only at index 0 and gives an empty folder.
    for (size_t i = copy.size(); i-- > 1;) {
        if (copy[i] == '/' || copy[i] == '\\') {
            folder.Set(copy.c_str(), static_cast<int>(i));
            return;
        }
    }
    folder.Set("");
}

// Works in place and keeps the length, so "A/B: 1" becomes "A_B_ 1". A null name is accepted. The
// replaced characters are all ASCII, so the bytes of a multi-byte UTF-8 character are left alone.
void IQFOptionMenu::replaceIllegalFileChar(char* name)
{
    for (char* c = name; c && *c; ++c)
        if (std::strchr("\"*/:<>?\\|", *c)) *c = '_';
}

// The control covers one frame of the bitmap. The editor tag travels in the parameter index, where
// buildMenu and OnPopupMenuSelection look for it.
IQFOptionMenu::IQFOptionMenu(float x, float y, const IBitmap& bmp, int paramIdx)
    : HandOnHover(IRECT::MakeXYWH(x, y, static_cast<float>(bmp.FW()), static_cast<float>(bmp.FH())), paramIdx)
    , menu("", 0, false)
    , bitmap(bmp)
{
}

Kestrel& IQFOptionMenu::plugin() const
{
    return *static_cast<Kestrel*>(GetDelegate());
}

void IQFOptionMenu::Draw(IGraphics& g)
{
    // Frame 2 is the look under the pointer, frame 1 the normal one.
    g.DrawBitmap(bitmap, GetRECT(), GetMouseIsOver() ? 2 : 1);
}

// Each top-level entry is inserted at the index given by its command, so position and command
// number are the same and separators use up numbers too. An entry added, removed or moved here
// needs the same change in the command enumeration, or the entries after it run the wrong command.
void IQFOptionMenu::buildMenu()
{
    menu.Clear();
    // With another tag the menu stays empty.
    if (GetParamIdx() != EditorTag::OptionMenu) return;
    Kestrel& k = plugin();
    const int disabled = IPopupMenu::Item::kDisabled, ticked = IPopupMenu::Item::kChecked;
    auto tickedIf = [&](bool on) { return on ? ticked : 0; };
    // Without a startup bank there is nothing to load or unselect, so both entries are greyed out
    // further down.
    const bool noStartupBank = k.startupFxbPath.empty();

    menu.AddItem("Copy Program", CopyProgram);
    // Both branches add an entry at the same position, so an empty clipboard disables pasting
    // without shifting the entries below.
    if (k.clipboardChunk.Size() > 0)
        menu.AddItem("Paste Program...", PasteProgramMenu, programChoices());
    else
        menu.AddItem("Paste Program...", PasteProgramMenu, disabled);
    menu.AddItem("Init Program", InitProgram);
    menu.AddSeparator(Separator3);
    menu.AddItem("Load Program...", LoadProgramMenu, programChoices());
    menu.AddItem("Save Program", SaveProgram);
    auto* banks = new IPopupMenu("", 0, false);
    banks->AddItem("Load FXB Bank File");
    // This separator counts as an item: the first restore entry has index 2 and not 1, and the
    // commands behind the base LoadFxbBank leave room for it.
    banks->AddSeparator();
    banks->AddItem("Restore Poly-800 Factory Sounds");
    banks->AddItem("Restore the Quillfern Factory Sounds");
    menu.AddItem("Load Bank...", LoadBankMenu, banks);
    menu.AddItem("Save Bank", SaveBank);
    menu.AddSeparator(Separator8);
    auto* dumps = new IPopupMenu("", 0, false);
    dumps->AddItem("Load SysEx Bank Data");
    dumps->AddItem("Load SysEx Sequence");
    dumps->AddSeparator();
    dumps->AddItem("Load Tape Bank Data");
    dumps->AddItem("Load Tape Sequence");
    menu.AddItem("Load SysEx/Tape...", LoadSysExTapeMenu, dumps);
    auto* sysex = new IPopupMenu("", 0, false);
    sysex->AddItem("Save SysEx Data (EX-800)");
    sysex->AddItem("Save SysEx Data (MIDI Dump Kit)");
    sysex->AddItem("Save SysEx Data (Poly-800 II)");
    menu.AddItem("Save SysEx...", SaveSysExMenu, sysex);
    menu.AddSeparator(Separator11);
    menu.AddItem("Select Startup Bank", SelectStartupBank);
    menu.AddItem("Load Startup Bank", LoadStartupBank, noStartupBank ? disabled : 0);
    menu.AddItem("Unselect Startup Bank", UnselectStartupBank, noStartupBank ? disabled : 0);
    menu.AddSeparator(Separator15);
    menu.AddItem("Default Path for Program Files...", DefaultProgramPath);
    // The last argument allows several ticks at once, since the two settings are independent of
    // each other.
    auto* midi = new IPopupMenu("", 0, true);
    midi->AddItem("MIDI Thru", -1, tickedIf(k.midiThru));
    midi->AddItem("Ignore Program Change", -1, tickedIf(k.ignoreProgramChange));
    menu.AddItem("Global MIDI Settings...", GlobalMidiMenu, midi);
    menu.AddItem("Reload Configuration", ReloadConfiguration);
    menu.AddItem("Save Configuration", SaveConfiguration);
    menu.AddSeparator(Separator20);
    menu.AddItem("Show All Parameters", ShowAllParameters, tickedIf(k.showParameters));
    menu.AddSeparator(Separator22);
    auto* sizes = new IPopupMenu("", 0, false);
    // The index of an entry is cast straight to GUI::GUISize on selection, so the order has to
    // match that enumeration.
    for (const char* size : {"50%", "75%", "100%", "200%", "400%", "800%"}) sizes->AddItem(size);
    menu.AddItem("Window Size", WindowSizeMenu, sizes);
    menu.AddItem("Save Window Size", SaveWindowSize);
    menu.AddSeparator(Separator25);
    auto* online = new IPopupMenu("", 0, false);
    online->AddItem("Check Online for Update");
    online->AddItem(("Visit " + webSettings().webDomain).c_str());
    menu.AddItem("Go Online...", GoOnlineMenu, online);
}

// Building the menu at this moment keeps ticks and disabled entries in step with the clipboard,
// the startup bank and the settings. The menu opens at the pointer, and OnPopupMenuSelection
// receives the choice.
void IQFOptionMenu::OnMouseDown(float x, float y, const IMouseMod&)
{
    buildMenu();
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y), 0);
    GetUI()->SetAllControlsDirty();
}

int IQFOptionMenu::commandOf(const IPopupMenu* chosenIn, int k) const
{
    if (!chosenIn) return -1;
    // In the top menu k already is the command. In a submenu it counts from that submenu's base:
    // the third paste choice, k = 2, gives PasteWholeProgram + 2, which is PasteSequenceOnly.
    if (chosenIn != &menu) {
        static constexpr struct {
            int position;
            int base;
        } bases[] = {
            {PasteProgramMenu, PasteWholeProgram}, {LoadProgramMenu, LoadWholeProgram}, {LoadBankMenu, LoadFxbBank},
            {LoadSysExTapeMenu, LoadSysExBank},    {SaveSysExMenu, SaveSysExEX800},     {GlobalMidiMenu, MidiThru},
            {GoOnlineMenu, CheckOnlineForUpdate},  {WindowSizeMenu, kWindowSizeBase},
        };
        // -2 stands for a submenu not found in the table and differs from the -1 of the window
        // sizes; either one ends in -1 below.
        int base = -2;
        for (const auto& b : bases) {
            // The submenu is found by pointer through its parent entry, so this works only on the
            // menu as buildMenu last filled it.
            const IPopupMenu::Item* item = menu.GetItem(b.position);
            if (item && item->GetSubmenu() == chosenIn) base = b.base;
        }
        if (base < 0) return -1;
        k += base;
    }
    // SaveSysExPoly800II is the highest command; anything beyond it, or a negative number, runs
    // nothing.
    if (k < 0 || k > SaveSysExPoly800II) return -1;
    // Separators and entries that only open a submenu have numbers of their own among the
    // commands, but there is nothing to run for them.
    switch (k) {
    case PasteProgramMenu:
    case Separator3:
    case LoadProgramMenu:
    case LoadBankMenu:
    case Separator8:
    case LoadSysExTapeMenu:
    case SaveSysExMenu:
    case Separator11:
    case Separator15:
    case GlobalMidiMenu:
    case Separator20:
    case Separator22:
    case WindowSizeMenu:
    case Separator25:
    case GoOnlineMenu:
    case Separator38:
    case Separator43: return -1;
    default: return k;
    }
}

void IQFOptionMenu::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    if (!chosen || GetParamIdx() != EditorTag::OptionMenu) return;
    // The index is taken from the menu the choice was made in, which may be a submenu, so it has
    // meaning only together with that menu.
    const int k = chosen->GetChosenItemIdx();
    const IPopupMenu::Item* sizeItem = menu.GetItem(WindowSizeMenu);
    // Window sizes are handled before commandOf, which would answer -1 for them. Index 2, "100%",
    // becomes the third GUISize.
    if (sizeItem && chosen == sizeItem->GetSubmenu()) {
        if (k >= 0 && k <= 5) plugin().resizeUI(static_cast<GUI::GUISize>(k));
        return;
    }
    const int command = commandOf(chosen, k);
    // The web site is opened here because runCommand has no case for it.
    if (command == VisitWebSite)
        GetUI()->OpenURL(webSettings().webSiteUrl.c_str());
    else if (command >= 0)
        runCommand(static_cast<Command>(command));
}

EMsgBoxResult IQFOptionMenu::message(const char* text, const char* caption, EMsgBoxType type)
{
    return GetUI()->ShowMessageBox(text, caption, type);
}

void IQFOptionMenu::withFile(WDL_String& remembered, EFileAction action, const char* extension, const char* proposed,
                             std::function<void(const char* path)> operation)
{
    // The remembered folders live for the process, and the answer never comes once the
    // editor (and with it this control) is gone.
    GetUI()->PromptForFileThen(
        WDL_String(proposed ? proposed : ""), remembered, action, extension,
        [this, &remembered, action, operation = std::move(operation)](const WDL_String& chosen, const WDL_String&) {
            // An empty path means the dialog was cancelled: nothing is stored, and the remembered
            // folder stays as it was.
            if (chosen.empty()) return;
            // Has to come before the operation, which writes the file, so that the current preset
            // holds the present edits by then.
            if (action == EFileAction::Save) plugin().ModifyCurrentPreset(nullptr);
            operation(chosen.Get());
            // The folder is remembered whether or not the operation succeeded, so a retry starts
            // in the same place.
            makeNewFilePath(remembered, chosen);
        });
}

void IQFOptionMenu::runCommand(Command command)
{
    Kestrel& k = plugin();
    // Happens once per process, at the first command of whichever instance runs one. Later
    // instances find the folders already set and keep those last used.
    if (!pathsSetUp) {
        pathsSetUp = true;
        pathToPrograms.Set(k.programPath.Get());
        pathToSysEx.Set(k.homePath.Get());
        pathToStartUp.Set(k.homePath.Get());
    }

    // The flags name what is left out, not what is loaded: "Sound only" passes skipSequence as
    // true. The inner callback copies both flags, since this frame may be gone when the file is
    // chosen.
    auto loadProgram = [&](bool skipSound, bool skipSequence) {
        withFile(pathToPrograms, EFileAction::Open, "fxp", nullptr, [this, skipSound, skipSequence](const char* path) {
            if (!plugin().loadProgramFromFXP(path, skipSound, skipSequence)) loadFailed();
        });
    };
    auto saveSysEx = [&](Properties::MidiDeviceID device) {
        withFile(pathToSysEx, EFileAction::Save, "syx", "Kestrel", [this, device](const char* path) {
            if (!plugin().saveBankToSysEx(path, device)) saveFailed();
        });
    };
    // A dump whose checksum does not match loads only when the user says so.
    auto loadDump = [this](auto&& load) {
        // The first attempt verifies the checksum. Only a damaged dump leads to the question, and
        // then just a plain Yes starts the second attempt. The closing message reports the last
        // attempt, success or failure.
        DumpResult result = load(DumpChecksum::Check);
        if (result.damaged) {
            if (!askYes(result.message, result.caption)) return;
            result = load(DumpChecksum::Skip);
        }
        message(result.message, result.caption, kMsgBoxOK);
    };

    switch (command) {
    case CopyProgram: k.copyPreset(); break;
    case InitProgram:
        // ask takes every answer except No as consent, while askYes, used for the configuration
        // file and damaged dumps, insists on Yes.
        if (ask("Do you really want to initialize the current program?", "Initialize Program")) k.initPreset();
        break;
    case SaveProgram: {
        const char* current = k.GetPresetName(k.GetCurrentPresetIdx());
        std::string name(current ? current : "");
        // The cut is made before the replacement, which keeps the length, so the limit still holds
        // afterwards.
        name.resize(utf8Cut(name.c_str(), kProposedNameLength));
        replaceIllegalFileChar(name.data());
        // name ends with this case, but withFile copies it into its own string before returning.
        withFile(pathToPrograms, EFileAction::Save, "fxp", name.c_str(), [this](const char* path) {
            if (!plugin().SavePresetAsFXP(path)) saveFailed();
        });
        break;
    }
    case SaveBank:
        withFile(pathToPrograms, EFileAction::Save, "fxb", "Kestrel", [this](const char* path) {
            if (!plugin().SaveBankAsFXB(path)) saveFailed();
        });
        break;
    case SelectStartupBank:
        withFile(pathToStartUp, EFileAction::Open, "fxb", nullptr,
                 [this](const char* path) { plugin().setStartupFxb(path); });
        break;
    case LoadStartupBank:
        // A refusal ends the condition early, so the error message appears only after a load that
        // was really tried.
        if (ask(formatted("The Startup Bank is:\n%s\n\nDo you really want to reload all programs?",
                          k.startupFxbPath.Get())
                    .c_str(),
                "Load Startup Bank") &&
            !k.LoadBankFromFXB(k.startupFxbPath.Get()))
            loadFailed();
        break;
    case UnselectStartupBank:
        if (ask(formatted("The Startup Bank is:\n%s\n\nDo you really want to unselect it?", k.startupFxbPath.Get())
                    .c_str(),
                "Unselect Startup Bank"))
            k.unsetStartupFxb();
        break;
    case DefaultProgramPath:
        // A save dialog serves to pick a folder: the typed file name is dropped by
        // makeNewFilePath. withFile is not used, because it would store the current preset for a
        // save although no file is written here.
        GetUI()->PromptForFileThen(WDL_String("[file name is ignored]"),
                                   WDL_String(pathToPrograms.empty() ? k.homePath.Get() : pathToPrograms.Get()),
                                   EFileAction::Save, " ", [this](const WDL_String& chosen, const WDL_String&) {
                                       if (chosen.empty()) return;
                                       makeNewFilePath(pathToPrograms, chosen);
                                       plugin().storeProgramPath(&pathToPrograms);
                                   });
        break;
    case ReloadConfiguration:
        if (askYes(formatted("The INI configuration file is:\n%s\n\nDo you really want to reload it?", k.iniPath.Get())
                       .c_str(),
                   "Reload Configuration") &&
            k.loadConfig() == 11)
            message("The INI file does not exist.", "Problem with INI File", kMsgBoxOK);
        break;
    case SaveConfiguration:
        if (askYes(
                formatted("The INI configuration file is:\n%s\n\nDo you really want to overwrite it?", k.iniPath.Get())
                    .c_str(),
                "Save Configuration") &&
            k.saveConfig(-1) != 0)
            saveFailed();
        break;
    case ShowAllParameters:
        // The setting is flipped before saveConfig runs, so the new value is the one it finds. The
        // two MIDI switches below work the same way.
        k.showParameters = !k.showParameters;
        k.saveConfig(ShowAllParameters);
        // The parameter levers are drawn according to this setting, so an open window has to be
        // redrawn.
        if (GetUI()->WindowIsOpen()) GetUI()->SetAllControlsDirty();
        break;
    case SaveWindowSize:
        if (k.saveConfig(SaveWindowSize) != 0) {
            saveFailed();
            break;
        }
        message(
            formatted("The current window size was saved to the INI configuration file:\n%s", k.iniPath.Get()).c_str(),
            "Save Window Size", kMsgBoxOK);
        break;
    case MidiThru:
        k.midiThru = !k.midiThru;
        k.saveConfig(MidiThru);
        break;
    case IgnoreProgramChange:
        k.ignoreProgramChange = !k.ignoreProgramChange;
        k.saveConfig(IgnoreProgramChange);
        break;
    case CheckOnlineForUpdate: k.checkVersionAgainstWeb(); break;
    case PasteWholeProgram:
        if (ask("Do you really want to overwrite the current program?", "Paste Program")) k.pastePreset(false, false);
        break;
    case PasteSoundOnly:
        if (ask("Do you really want to overwrite the sound data of the current program?", "Paste Program"))
            k.pastePreset(false, true);
        break;
    case PasteSequenceOnly:
        if (ask("Do you really want to overwrite the sequence data of the current program?", "Paste Program"))
            k.pastePreset(true, false);
        break;
    case LoadWholeProgram: loadProgram(false, false); break;
    case LoadSoundOnly: loadProgram(false, true); break;
    case LoadSequenceOnly: loadProgram(true, false); break;
    case LoadFxbBank:
        withFile(pathToPrograms, EFileAction::Open, "fxb", nullptr, [this](const char* path) {
            if (!plugin().LoadBankFromFXB(path)) loadFailed();
        });
        break;
    case RestorePoly800Sounds:
        if (ask("Do you really want to overwrite all programs?", "Restore Poly-800 Factory Sounds"))
            k.restoreFactorySounds(true);
        break;
    case RestoreInitSounds:
        if (ask("Do you really want to overwrite all programs?", "Restore the Quillfern Factory Sounds"))
            k.restoreFactorySounds(false);
        break;
    case LoadSysExBank:
        // The outer callback may run after this function has returned and copies what it needs.
        // The inner one may refer to path and isPoly800II, because loadDump calls it before it
        // returns.
        withFile(pathToSysEx, EFileAction::Open, "syx", nullptr, [this, loadDump](const char* path) {
            bool isPoly800II = false;
            loadDump([&](DumpChecksum checksum) { return plugin().loadBankFromSysEx(path, isPoly800II, checksum); });
        });
        break;
    case LoadSysExSequence:
        withFile(pathToSysEx, EFileAction::Open, "syx", nullptr, [this, loadDump](const char* path) {
            loadDump([&](DumpChecksum checksum) { return plugin().loadSeqFromSysEx(path, checksum); });
        });
        break;
    case LoadTapeBank:
    // Both tape commands share one dialog; the command goes along to tell it which kind of
    // recording is wanted.
    case LoadTapeSequence: k.showTapeLoadDialog(command); break;
    case SaveSysExEX800: saveSysEx(Properties::EX800); break;
    case SaveSysExMidiDumpKit: saveSysEx(Properties::MidiDumpKit); break;
    case SaveSysExPoly800II: saveSysEx(Properties::Poly800II); break;
    default: break;
    }
}
