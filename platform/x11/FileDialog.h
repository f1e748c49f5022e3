#pragma once
// The file dialogs: the desktop's own file chooser through the XDG desktop portal when one
// answers on the session bus; else, for opening, libsofd's small X11 dialog (saving without
// a portal is SaveDialog's: zenity, kdialog or a panel of our own).

#include <cstdint>
#include <functional>
#include <string>

struct FileDialogRequest {
    bool save = false;
    // Space-separated extensions without dots ("fxp fxb"); empty: every file.
    std::string extensions;
    // Start folder and proposed file name; either may be empty.
    std::string folder;
    std::string name;
    // The X window the dialog belongs to (0: none).
    uintptr_t parent = 0;
    std::string title;
};

// Blocks until the dialog is answered, running pump about every 20 ms meanwhile so that
// the editor keeps drawing. The chosen file's full path, or empty when cancelled or when no
// dialog could be shown (a save without a portal).
std::string RunFileDialog(const FileDialogRequest& request, const std::function<void()>& pump);

// The two ways, for tests: nothing when the portal is not there (so the fallback runs).
bool PortalAvailable();
std::string RunPortalFileDialog(const FileDialogRequest& request, const std::function<void()>& pump, bool& answered);
std::string RunSofdFileDialog(const FileDialogRequest& request, const std::function<void()>& pump);

// "file:///a%20b" -> "/a b"; empty for anything but a local file address.
std::string LocalPathOfFileUri(const std::string& uri);
