#pragma once
// What the graphics layer needs from the window it is shown in. The window layer implements
// it and installs it with IGraphics::SetPlatform while the window exists.

#include <functional>
#include <string>

#include "IGraphicsStructs.h"
#include "wdlstring.h"

class IPopupMenu;

class IGraphicsPlatform {
public:
    virtual ~IGraphicsPlatform() = default;

    // Asks the host for a window of w x h pixels; false when refused.
    virtual bool RequestResize(int w, int h) = 0;
    // Opens the menu in a window of its own at the window-pixel point. done runs later from
    // the event loop, never inside this call, with the (sub)menu whose chosen item index is
    // set, or null when the menu was dismissed. The menu outlives the call of done.
    virtual void ShowPopupMenu(IPopupMenu& menu, float x, float y, std::function<void(IPopupMenu* chosen)> done) = 0;
    // Takes keyboard focus from the host's window (true) and gives it back (false).
    virtual void SetKeyboardFocus(bool focus) = 0;
    virtual void SetMouseCursor(ECursor cursor) = 0;
    // Asks for a redraw soon.
    virtual void Invalidate() = 0;
    // Modal file dialog. On confirmation fileName becomes the chosen file's full path, path
    // its folder, and the result is true; on cancel fileName is emptied. extensions is a
    // space-separated list without dots ("wav", "syx fxb"); an empty list shows every file.
    virtual bool PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* extensions) = 0;
    // The same without holding up the host: done receives the chosen file's full path (empty
    // when cancelled) and its folder, later from the event loop or before this returns; it
    // never runs once the window is gone. By default the modal dialog.
    using FileChosen = std::function<void(const WDL_String& fileName, const WDL_String& path)>;
    virtual void PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                                   const char* extensions, FileChosen done)
    {
        WDL_String file(fileName.Get()), folder(path.Get());
        if (!PromptForFile(file, folder, action, extensions)) file.Set("");
        done(file, folder);
    }
    // Hides the pointer while a control is dragged (and shows it again).
    virtual void HideMouseCursor(bool hide) { (void)hide; }
    // The desktop's clipboard: the text copied, and a paste, whose text arrives later through
    // IGraphics::OnClipboardText (never when the clipboard holds no text).
    virtual void SetClipboardText(const std::string& text) { (void)text; }
    virtual void RequestClipboardText() {}
};
