#pragma once

// The editor's design space in layout units; the window shows it at the editor scale.
inline constexpr int kEditorDesignWidth = 2108;
inline constexpr int kEditorDesignHeight = 1200;

namespace GUI {
// The six window sizes of the size menus.
enum GUISize { Size50, Size75, Size100, Size200, Size400, Size800 };
}  // namespace GUI
