#pragma once

namespace GUI {
// The six window sizes of the size menus.
enum GUISize { Size50, Size75, Size100, Size200, Size400, Size800 };
}  // namespace GUI
