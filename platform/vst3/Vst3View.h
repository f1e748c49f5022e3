#pragma once
// The plug-in's editor as a VST 3 view of platform type "X11EmbedWindowID": on attached it
// makes the graphics context (the plug-in's graphics factory), runs the layout and shows the
// editor window in the host's window; on removed it closes the window and destroys the
// graphics context with every control. The host's run loop (from the plug frame) drives it:
// the X connection's descriptor and a timer that redraws, runs the plug-in's idle operation
// and answers open menus. Main thread only.

#include <atomic>
#include <memory>

#include "travesty/view.h"

class IGraphics;
class IPlugVST3;
class EditorWindow;

class Vst3View {
public:
    // Timer interval of the host's run loop, in milliseconds.
    static constexpr uint64_t kTimerMs = 16;

    // A new view with one reference; null when the plug-in has no editor.
    static v3_plugin_view** Create(IPlugVST3& plug);

    struct Slot {
        const void* vtbl;
        Vst3View* owner;
    };

    v3_result queryInterface(const v3_tuid iid, void** obj);
    uint32_t ref();
    uint32_t unref();

    v3_result attached(void* parent, const char* platformType);
    v3_result removed();
    v3_result getSize(v3_view_rect* rect) const;
    v3_result onSize(v3_view_rect* rect);
    v3_result setFrame(v3_plugin_frame** frame);
    v3_result canResize() const;
    v3_result checkSizeConstraint(v3_view_rect* rect) const;
    void onFdIsSet();
    void onTimer();

private:
    explicit Vst3View(IPlugVST3& plug);
    ~Vst3View();
    bool hostResize(int w, int h);
    void releaseRunLoop();

    IPlugVST3& mPlug;
    Slot mView;
    Slot mEventHandler;
    Slot mTimer;
    std::atomic<uint32_t> mRefs{1};

    v3_plugin_frame** mFrame = nullptr;
    v3_run_loop** mRunLoop = nullptr;
    bool mHandlersRegistered = false;
    std::unique_ptr<IGraphics> mGraphics;
    std::unique_ptr<EditorWindow> mWindow;
    int mWidth = 0;
    int mHeight = 0;
    bool mInResize = false;
};
