#pragma once
// The probe's editor, a small layout of stock behaviour for the window tests. Positions in
// window pixels at scale 1 (the design size is the window size).

#include "probe.h"

class IEditorDelegate;

namespace probe {
constexpr int kEditorWidth = 400;
constexpr int kEditorHeight = 300;
// A knob on Gain: drag up to raise it.
constexpr int kKnobX = 20, kKnobY = 20, kKnobW = 100, kKnobH = 100;
// Opens a popup menu of the Mode values.
constexpr int kMenuX = 150, kMenuY = 20, kMenuW = 100, kMenuH = 40;
// Text entry for Steps.
constexpr int kEntryX = 150, kEntryY = 80, kEntryW = 100, kEntryH = 30;
// Asks a yes/no question; the answer goes into Switch (Yes: on).
constexpr int kAskX = 150, kAskY = 130, kAskW = 100, kAskH = 40;
// Grows the window to scale 1.5.
constexpr int kGrowX = 270, kGrowY = 20, kGrowW = 100, kGrowH = 40;
// Opens the file dialog; the chosen name's length goes into Steps.
constexpr int kFileX = 270, kFileY = 80, kFileW = 100, kFileH = 30;

// Installs the graphics factory and the layout.
void installEditor(IEditorDelegate& delegate);
}  // namespace probe
