#pragma once
// The outcome of a hardware dump import or export, with the notice that the editor shows for
// it: a message box with `message` under `caption`, nothing when the message is empty.

struct DumpResult {
    bool ok = false;
    const char* message = "";
    const char* caption = "";
    // The dump's checksum did not match and nothing was loaded; `message` is the question
    // whether to load it anyway.
    bool damaged = false;

    // Reports success alone, so a true result can still carry a message that has to be shown.
    // Being explicit, it works in a condition but does not turn into an integer by accident.
    explicit operator bool() const { return ok; }
};

// Every hardware dump ends in a checksum. An import checks it unless told to skip it, which
// the editor does only after the user chose to load a damaged dump anyway.
enum class DumpChecksum { Check, Skip };

namespace DumpMessages {
constexpr const char* kErrorCaption = "Error";
constexpr const char* kCannotLoad = "Cannot load file!";
constexpr const char* kCannotSave = "Cannot save file!";

constexpr const char* kPoly800IIBankLoaded =
    "Poly-800 II SysEx data was successfully loaded. Note that Delay and Equalizer settings are ignored.";
constexpr const char* kPoly800IIBankCaption = "Poly-800 II SysEx Data Loaded";
constexpr const char* kPolyEx800BankLoaded = "Poly/EX-800 SysEx data was successfully loaded.";
constexpr const char* kPolyEx800BankCaption = "Poly/EX-800 SysEx Data Loaded";
constexpr const char* kSysExSequenceLoaded = "Poly-800 I/II SysEx sequence was successfully loaded.";
constexpr const char* kSysExSequenceCaption = "Poly-800 I/II SysEx Sequence Loaded";
constexpr const char* kPoly800IITapeLoaded =
    "Poly-800 II Tape data was successfully loaded. Note that Delay and Equalizer settings are ignored.";
constexpr const char* kPoly800IITapeCaption = "Poly-800 II Tape Data Loaded";
constexpr const char* kPolyEx800TapeLoaded = "Poly/EX-800 Tape data was successfully loaded.";
constexpr const char* kPolyEx800TapeCaption = "Poly/EX-800 Tape Data Loaded";
constexpr const char* kTapeSequenceLoaded = "Poly-800 I/II Tape sequence was successfully loaded.";
constexpr const char* kTapeSequenceCaption = "Poly-800 I/II Tape Sequence Loaded";

constexpr const char* kDamagedQuestion = "The checksum does not match: the data may be damaged. Load it anyway?";
constexpr const char* kDamagedCaption = "Damaged Data";

inline DumpResult loadFailed()
{
    return {false, kCannotLoad, kErrorCaption};
}
inline DumpResult saveFailed()
{
    return {false, kCannotSave, kErrorCaption};
}
inline DumpResult damaged()
{
    return {false, kDamagedQuestion, kDamagedCaption, true};
}
}  // namespace DumpMessages
