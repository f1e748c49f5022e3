#pragma once
// A save dialog that leaves the host's run loop running: zenity or kdialog where one is
// installed, else (or when neither could be shown) the save panel of our own in a window of
// the editor's world. Poll it from the event loop until it is done.

#include <functional>
#include <memory>
#include <string>

#include "FileDialog.h"
#include "Pugl.h"

class ChildDialog;
class PanelWindow;
class SavePanel;

class SaveDialog {
public:
    // Asks the user a yes/no question (modal); true for yes.
    using Ask = std::function<bool(const char* text, const char* caption)>;

    // Shown at once; scale is that of the editor's panels.
    SaveDialog(PuglWorld* world, const FileDialogRequest& request, float scale, Ask ask);
    ~SaveDialog();
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    // Moves it on; true once it is answered or no way to show it is left.
    bool Poll();
    // The chosen file's full path; empty when cancelled or never shown.
    const std::string& GetPath() const { return mPath; }
    // No dialog could be shown at all.
    bool Failed() const { return mFailed; }

private:
    bool startProgram(const char* name);
    bool startPanel();
    void focusProgramWindow();

    PuglWorld* mWorld;
    FileDialogRequest mRequest;
    float mScale;
    Ask mAsk;
    std::unique_ptr<ChildDialog> mChild;
    std::string mChildName;
    bool mChildFocused = false;
    bool mWindowManager = false;
    std::unique_ptr<SavePanel> mPanel;
    std::unique_ptr<PanelWindow> mWindow;
    bool mDone = false;
    bool mFailed = false;
    std::string mPath;
};
