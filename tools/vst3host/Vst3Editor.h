#pragma once
// The host's side of a plug-in editor on X11, as Linux hosts do it: a top-level parent
// window of its own, an IPlugFrame that resizes that window and answers with onSize, and
// an IRunLoop (descriptor handlers and timers) that the caller drives. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "travesty/view.h"

namespace vst3host {
class EditorHost {
public:
    // Connects to $DISPLAY and makes the parent window (mapped, width x height). Null with the
    // reason in error.
    static std::unique_ptr<EditorHost> open(Plugin& plugin, int width, int height, std::string* error = nullptr);
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // createView("editor"), setFrame, size the parent to the view's size, attached. False with
    // the reason in error.
    bool attach(std::string* error = nullptr);
    // removed() and the view released; nothing when none is attached.
    void remove();
    bool attached() const { return mView != nullptr; }
    v3_plugin_view** view() const { return mView; }

    // Runs the run loop (descriptors, timers, the parent's own events) until done() holds or
    // the time is up; whether done() held.
    bool runUntil(const std::function<bool()>& done, double seconds);
    void runFor(double seconds);

    // X window ids: the parent, and the plug-in's window inside it (0 when none yet).
    unsigned long parentWindow() const { return mParent; }
    unsigned long childWindow() const;
    // The parent's current size; a window's size and whether it is shown.
    void parentSize(int& width, int& height) const;
    bool windowSize(unsigned long window, int& width, int& height) const;
    bool viewable(unsigned long window) const;
    // The window's pixels, RGBA rows from the top (alpha 255). False when it cannot be read.
    bool screenshot(unsigned long window, std::vector<uint8_t>& rgba, int& width, int& height) const;
    // Unmaps the parent window and maps it again, as hosts hide and show a plug-in's window.
    void hideParent();
    void showParent();
    // The window with the keyboard focus; the owner of the CLIPBOARD selection (0: none).
    unsigned long focusedWindow() const;
    unsigned long clipboardOwner() const;
    // Moves the parent window to a point of the screen.
    void moveParent(int x, int y);

    // What the plug-in asked of the frame and the run loop.
    const std::vector<v3_view_rect>& resizeRequests() const { return mResizeRequests; }
    int eventHandlers() const;
    int timers() const;
    uint64_t timerInterval() const;

    struct Frame;

private:
    EditorHost() = default;
    void pumpParentEvents();

    Plugin* mPlugin = nullptr;
    void* mDisplay = nullptr;
    unsigned long mParent = 0;
    v3_plugin_view** mView = nullptr;
    std::vector<v3_view_rect> mResizeRequests;
    std::unique_ptr<Frame> mFrame;
};
}  // namespace vst3host
