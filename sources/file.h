#pragma once

namespace File {
// Option-menu command numbers; the configuration writer also takes them as the code of the
// option that changed.
enum Command {
    ShowAllParameters = 21,
    SaveWindowSize = 24,
    MidiThru = 27,
    IgnoreProgramChange = 28,
    LoadTapeBank = 44,
    LoadTapeSequence = 45,
};
}  // namespace File
