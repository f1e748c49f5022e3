#pragma once

namespace Properties {
// The hardware a SysEx bank is written for; the value is the file's device-type byte.
enum MidiDeviceID : int {
    EX800 = 1,
    MidiDumpKit = 6,
    Poly800II = 12,
};
}  // namespace Properties
