/*
 * Connects a host's plug-in view calls to the plug-in's editor window through one
 * reference-counted object that shows three interfaces: the view, an event handler and a timer.
 * Host calls enter through static function tables, which find the object from the interface
 * pointer and forward to its methods. Setting the frame fetches the host's run loop, so it has to
 * come before attaching for the window to be driven by it. Attaching opens the editor and
 * registers with that loop; removal undoes both in reverse.
 */
#include "Vst3View.h"

#include <algorithm>
#include <cstring>

#include "EditorLifecycle.h"
#include "EditorWindow.h"
#include "IGraphics.h"
#include "IPlugDialogs.h"
#include "IPlugVST3.h"

namespace {
// An interface pointer handed to the host is the address of a Slot, whose first member is the
// table pointer the host reads. The owner stored behind it leads back to the view, whichever of
// the three slots was called.
Vst3View& self(void* s)
{
    return *static_cast<Vst3View::Slot*>(s)->owner;
}

v3_result vQuery(void* s, const v3_tuid iid, void** obj)
{
    return self(s).queryInterface(iid, obj);
}
uint32_t vRef(void* s)
{
    return self(s).ref();
}
uint32_t vUnref(void* s)
{
    return self(s).unref();
}

// Nothing thrown by the editor may cross into the host.
template <class F>
v3_result guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return V3_INTERNAL_ERR;
    }
}

// Entries are positional, so their order has to match the interface's function order.
const v3_plugin_view_cpp kViewVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void*, const char* type) -> v3_result {
            return type && std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_TRUE : V3_FALSE;
        },
        [](void* s, void* parent, const char* type) -> v3_result {
            return guarded([&] { return self(s).attached(parent, type); });
        },
        [](void* s) -> v3_result { return guarded([&] { return self(s).removed(); }); },
        // Wheel and keys arrive as X events in the editor's own window.
        [](void*, float) -> v3_result { return V3_FALSE; },
        [](void*, int16_t, int16_t, int16_t) -> v3_result { return V3_FALSE; },
        [](void*, int16_t, int16_t, int16_t) -> v3_result { return V3_FALSE; },
        [](void* s, v3_view_rect* r) -> v3_result { return self(s).getSize(r); },
        [](void* s, v3_view_rect* r) -> v3_result { return guarded([&] { return self(s).onSize(r); }); },
        [](void*, v3_bool) -> v3_result { return V3_OK; },
        [](void* s, v3_plugin_frame** f) -> v3_result { return self(s).setFrame(f); },
        [](void* s) -> v3_result { return self(s).canResize(); },
        [](void* s, v3_view_rect* r) -> v3_result { return self(s).checkSizeConstraint(r); },
    },
};

const v3_event_handler_cpp kEventHandlerVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void* s, int) {
            // The handler returns nothing, so an exception is dropped here instead of becoming an
            // error code.
            try {
                self(s).onFdIsSet();
            } catch (...) {
            }
        },
    },
};

const v3_timer_handler_cpp kTimerVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void* s) {
            try {
                self(s).onTimer();
            } catch (...) {
            }
        },
    },
};

void setRect(v3_view_rect* r, int w, int h)
{
    r->left = 0;
    r->top = 0;
    r->right = w;
    r->bottom = h;
}
}  // namespace

// The caller receives the reference that mRefs starts with, so none is added here.
v3_plugin_view** Vst3View::Create(IPlugVST3& plug)
{
    if (!plug.HasUI() || !plug.mMakeGraphicsFunc) return nullptr;
    auto* view = new Vst3View(plug);
    return reinterpret_cast<v3_plugin_view**>(&view->mView);
}

Vst3View::Vst3View(IPlugVST3& plug)
    : mPlug(plug)
    , mView{&kViewVtbl, this}
    , mEventHandler{&kEventHandlerVtbl, this}
    , mTimer{&kTimerVtbl, this}
    , mWidth(plug.GetEditorWidth() > 0 ? plug.GetEditorWidth() : 1)
    , mHeight(plug.GetEditorHeight() > 0 ? plug.GetEditorHeight() : 1)
{
    // The view keeps the plug-in alive.
    v3_funknown** p = mPlug.GetAudioProcessorInterface();
    v3_cpp_obj_ref(p);
}

Vst3View::~Vst3View()
{
    // Covers a host that drops its last reference without calling removed. It runs first because
    // it still needs the run loop and the plug-in; the plug-in's reference goes last, as giving it
    // back may destroy mPlug.
    removed();
    releaseRunLoop();
    v3_funknown** p = mPlug.GetAudioProcessorInterface();
    v3_cpp_obj_unref(p);
}

v3_result Vst3View::queryInterface(const v3_tuid iid, void** obj)
{
    if (!obj) return V3_INVALID_ARG;
    Slot* slot = nullptr;
    // The base interface resolves to mView from every slot, so a host comparing base pointers sees
    // one object.
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_view_iid))
        slot = &mView;
    else if (v3_tuid_match(iid, v3_event_handler_iid))
        slot = &mEventHandler;
    else if (v3_tuid_match(iid, v3_timer_handler_iid))
        slot = &mTimer;
    if (!slot) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    ref();
    *obj = slot;
    return V3_OK;
}

uint32_t Vst3View::ref()
{
    return mRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t Vst3View::unref()
{
    // Acquire-release order makes other threads' earlier work on the view visible to the thread
    // that deletes it.
    const uint32_t left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

v3_result Vst3View::attached(void* parent, const char* platformType)
{
    if (!parent || !platformType || std::strcmp(platformType, V3_VIEW_PLATFORM_TYPE_X11) != 0) return V3_FALSE;
    // One window at a time: a second attach is refused until removed has run.
    if (mWindow) return V3_FALSE;
    mGraphics = OpenEditor(mPlug, [&](IGraphics& graphics) {
        mWindow = EditorWindow::Create(graphics, reinterpret_cast<uintptr_t>(parent), mPlug.GetPluginName(),
                                       [this](int w, int h) { return hostResize(w, h); });
        return mWindow != nullptr;
    });
    if (!mGraphics) return V3_FALSE;
    SetDialogs(mWindow.get());
    if (mRunLoop) {
        auto* handler = reinterpret_cast<v3_event_handler**>(&mEventHandler);
        auto* timer = reinterpret_cast<v3_timer_handler**>(&mTimer);
        v3_cpp_obj(mRunLoop)->register_event_handler(mRunLoop, handler, mWindow->ConnectionFd());
        v3_cpp_obj(mRunLoop)->register_timer(mRunLoop, timer, kTimerMs);
        // Makes removed unregister exactly what was registered, and makes setFrame refuse another
        // frame meanwhile.
        mHandlersRegistered = true;
    }
    // The layout may have chosen another size than the host prepared for.
    const int w = mGraphics->WindowWidth(), h = mGraphics->WindowHeight();
    if (w != mWidth || h != mHeight) hostResize(w, h);
    // Handles events that are already queued, without waiting for the descriptor to signal.
    mWindow->ProcessEvents();
    return V3_OK;
}

v3_result Vst3View::removed()
{
    // Repeated calls, including the one from the destructor, end here.
    if (!mWindow && !mGraphics) return V3_OK;
    // Unregistering comes before the window closes, because the loop watches that window's
    // descriptor.
    if (mHandlersRegistered && mRunLoop) {
        v3_cpp_obj(mRunLoop)->unregister_event_handler(mRunLoop, reinterpret_cast<v3_event_handler**>(&mEventHandler));
        v3_cpp_obj(mRunLoop)->unregister_timer(mRunLoop, reinterpret_cast<v3_timer_handler**>(&mTimer));
    }
    mHandlersRegistered = false;
    // Another view's window may have become the dialog provider since, so it is cleared only if it
    // is still this one. The cast gives the IDialogs address that the comparison needs.
    if (mWindow && &GetDialogs() == static_cast<IDialogs*>(mWindow.get())) SetDialogs(nullptr);
    // The plug-in lets go of its controls before they go.
    CloseEditor(mPlug, mGraphics, [this] { mWindow.reset(); });
    return V3_OK;
}

v3_result Vst3View::getSize(v3_view_rect* rect) const
{
    if (!rect) return V3_INVALID_ARG;
    if (mGraphics)
        setRect(rect, mGraphics->WindowWidth(), mGraphics->WindowHeight());
    else
        setRect(rect, mWidth, mHeight);
    return V3_OK;
}

v3_result Vst3View::onSize(v3_view_rect* rect)
{
    if (!rect) return V3_INVALID_ARG;
    // Only the extent counts, not the position: left 10 and right 810 give 800. Empty or inverted
    // rectangles become 1.
    mWidth = std::max(1, rect->right - rect->left);
    mHeight = std::max(1, rect->bottom - rect->top);
    if (mWindow) mWindow->SetSize(mWidth, mHeight);
    return V3_OK;
}

v3_result Vst3View::setFrame(v3_plugin_frame** frame)
{
    if (frame == mFrame) return V3_OK;
    if (mHandlersRegistered) return V3_FALSE;  // not while the window runs on the old frame's loop
    releaseRunLoop();
    mFrame = frame;
    if (frame) {
        v3_run_loop** loop = nullptr;
        // The query's reference is kept in mRunLoop until releaseRunLoop. A frame without a run
        // loop leaves it null, and attached then registers nothing.
        if (v3_cpp_obj_query_interface(frame, v3_run_loop_iid, &loop) == V3_OK) mRunLoop = loop;
    }
    return V3_OK;
}

void Vst3View::releaseRunLoop()
{
    if (mRunLoop) v3_cpp_obj_unref(mRunLoop);
    mRunLoop = nullptr;
}

v3_result Vst3View::canResize() const
{
    return mPlug.GetHostResizeEnabled() ? V3_TRUE : V3_FALSE;
}

v3_result Vst3View::checkSizeConstraint(v3_view_rect* rect) const
{
    if (!rect) return V3_INVALID_ARG;
    if (!mPlug.GetHostResizeEnabled()) {
        // The editor alone chooses its size.
        v3_view_rect current{};
        getSize(&current);
        *rect = current;
        return V3_OK;
    }
    // A maximum of 0 or less means no set limit and becomes 32768. With a minimum of 300, a
    // rectangle from 100 to 150 is widened to 300, so right becomes 400 while left stays.
    const int w = std::clamp(rect->right - rect->left, std::max(1, mPlug.GetMinWidth()),
                             std::max(1, mPlug.GetMaxWidth() > 0 ? mPlug.GetMaxWidth() : 1 << 15));
    const int h = std::clamp(rect->bottom - rect->top, std::max(1, mPlug.GetMinHeight()),
                             std::max(1, mPlug.GetMaxHeight() > 0 ? mPlug.GetMaxHeight() : 1 << 15));
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return V3_OK;
}

bool Vst3View::hostResize(int w, int h)
{
    // The host may call back into the view during resize_view; a resize requested from there is
    // refused, which stops recursion.
    if (!mFrame || mInResize) return false;
    mInResize = true;
    v3_view_rect r{0, 0, w, h};
    const v3_result res = v3_cpp_obj(mFrame)->resize_view(mFrame, reinterpret_cast<v3_plugin_view**>(&mView), &r);
    mInResize = false;
    // The remembered size changes only once the host has accepted.
    if (res != V3_OK) return false;
    mWidth = w;
    mHeight = h;
    return true;
}

void Vst3View::onFdIsSet()
{
    if (mWindow) mWindow->ProcessEvents();
}

void Vst3View::onTimer()
{
    if (!mWindow) return;
    mPlug.OnIdle();
    // The idle operation may have closed the editor (through the host).
    if (mWindow) mWindow->OnTimer();
}
