#pragma once
// The editor's X11 child window inside the host's window: a pugl view with a GL 3.3 core
// context (stencil buffer) in which IGraphics draws, the events translated for IGraphics, and
// what IGraphics asks of its window: popup menus, keyboard focus, cursors, resizing through
// the host, file dialogs, message boxes and the browser. Main thread only; the host's run
// loop drives it through ProcessEvents (its descriptor is ready) and OnTimer. Frames are drawn
// only while the window can be seen (it and its ancestors mapped) and something on the panel
// looks different, at most one a timer round; a window shown again gets one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "IGraphicsPlatform.h"
#include "IPlugDialogs.h"
#include "Pugl.h"

class FocusReturn;
class IGraphics;
class PopupMenuPanel;
class PopupMenuWindows;
class SaveDialog;
struct FileDialogRequest;
class ViewableWatch;

class EditorWindow final : public IGraphicsPlatform, public IDialogs {
public:
    // Asks the host for a new window size; false when refused or impossible.
    using HostResize = std::function<bool(int w, int h)>;

    // Makes and shows the window in parent at the graphics context's window size and creates
    // the graphics context's drawing resources. Null when no window or GL 3.3 context could
    // be made. className is the window's class as tools find it.
    static std::unique_ptr<EditorWindow> Create(IGraphics& graphics, uintptr_t parent, const char* className,
                                                HostResize hostResize);
    ~EditorWindow() override;
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // The X connection's descriptor, for the host's run loop.
    int ConnectionFd() const;
    // Handles what the X connection has for this window and its popups.
    void ProcessEvents();
    // The run loop's timer: while the window can be seen, tooltips and a frame when something
    // looks different; popups' answers.
    void OnTimer();
    // The host gave the window a new size.
    void SetSize(int w, int h);
    uintptr_t NativeWindow() const;

    // IGraphicsPlatform
    bool RequestResize(int w, int h) override;
    void ShowPopupMenu(IPopupMenu& menu, float x, float y, std::function<void(IPopupMenu* chosen)> done) override;
    void SetKeyboardFocus(bool focus) override;
    void SetMouseCursor(ECursor cursor) override;
    void Invalidate() override;
    bool PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* extensions) override;
    // Saves without a desktop portal leave the host's loop running: zenity, kdialog or our own
    // panel, watched from the timer. Opening stays modal (the portal, else libsofd).
    void PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                           const char* extensions, FileChosen done) override;
    void HideMouseCursor(bool hide) override;
    void SetClipboardText(const std::string& text) override;
    void RequestClipboardText() override;

    // IDialogs
    bool OpenURL(const char* url) override;

protected:
    EMsgBoxResult DoShowMessageBox(const char* text, const char* caption, EMsgBoxType type) override;

private:
    EditorWindow(IGraphics& graphics, HostResize hostResize);
    static PuglStatus onEvent(PuglView* view, const PuglEvent* event);
    PuglStatus handle(const PuglEvent& event);
    void finishPopup();
    struct FileDialogRequest requestFor(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                                        const char* extensions) const;
    // The portal's save dialog when a portal answers (modal); false when there is none.
    bool savedThroughPortal(const FileDialogRequest& request, std::string& chosen);
    std::unique_ptr<SaveDialog> newSaveDialog(const FileDialogRequest& request);
    // The scale of a dialog of about this size at scale 1.
    float dialogScale(float width, float height) const;
    void pollSave();
    // One round of a modal dialog's loop: the events, then a frame as the timer would ask for one.
    void pump(double timeout);
    void updateViewable();
    // The host's top-level window that holds ours, for dialogs to stay above.
    uintptr_t topLevelWindow() const;
    void* display() const;

    IGraphics& mGraphics;
    HostResize mHostResize;
    std::string mClassName;
    PuglWorld* mWorld = nullptr;
    PuglView* mView = nullptr;
    bool mDrawContext = false;
    int mWidth = 0;
    int mHeight = 0;
    std::unique_ptr<ViewableWatch> mWatch;
    bool mViewable = false;
    // When the last frame was asked for and not yet drawn (negative: none waits), so that
    // asking again meanwhile brings no second frame.
    double mFrameAskedAt = -1.0;

    // Buttons held, for drags; the last press, for double clicks.
    uint32_t mButtonsDown = 0;
    double mLastX = 0.0, mLastY = 0.0;
    double mLastPressTime = -1.0, mLastPressX = 0.0, mLastPressY = 0.0;
    uint32_t mLastPressButton = 0;

    std::unique_ptr<PopupMenuPanel> mPopupPanel;
    std::unique_ptr<PopupMenuWindows> mPopup;
    std::unique_ptr<FocusReturn> mPopupFocus;
    std::function<void(IPopupMenu*)> mPopupDone;
    // Held while the text entry has the keyboard.
    std::unique_ptr<FocusReturn> mEntryFocus;
    // Set while a modal dialog runs: the editor takes no input meanwhile.
    int mModal = 0;
    // The save dialog open without holding up the host, and what follows it.
    struct PendingSave;
    std::unique_ptr<PendingSave> mSave;
};
