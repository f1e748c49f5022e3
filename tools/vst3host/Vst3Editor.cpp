/*
 * Plays the host for a plug-in's editor: it makes an X11 parent window, has the plug-in's view
 * attach to it, and drives the view's callbacks with poll(). The view calls back through C
 * function tables that lead to one Frame, where its descriptor handlers and timers are kept;
 * runUntil reads those same lists to decide what to wait for and whom to call. The order is open,
 * attach, then runUntil or runFor, then remove, which the destructor also does. Nothing is locked,
 * so all calls belong on one thread.
 */
#include "Vst3Editor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "xpixels.h"

namespace vst3host {
namespace {
using Clock = std::chrono::steady_clock;

Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}
}  // namespace

// The plug frame and the run loop: one host object with two interfaces, as hosts have it.
struct EditorHost::Frame {
    // The plug-in holds a Slot's address as its interface pointer, so the table pointer must stay
    // the first member. The owner behind it leads calls back to the Frame.
    struct Slot {
        const void* vtbl;
        Frame* owner;
    };
    // Each entry holds one reference to its handler, taken on registering and given back on
    // unregistering or by ~Frame.
    struct Handler {
        v3_event_handler** handler;
        int fd;
    };
    struct Timer {
        v3_timer_handler** handler;
        uint64_t ms;
        Clock::time_point due;
    };

    EditorHost* host;
    // The addresses of both slots are handed to the plug-in, so a Frame must not move while a view
    // uses it.
    Slot frame;
    Slot loop;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;

    explicit Frame(EditorHost* h);
    // The host resizes its window and answers with onSize, as hosts do.
    v3_result resize(v3_plugin_view** view, v3_view_rect* rect)
    {
        if (!rect || !view) return V3_INVALID_ARG;
        // Recorded before the size is clamped, so resizeRequests() shows what was really asked.
        host->mResizeRequests.push_back(*rect);
        const int w = std::max(1, rect->right - rect->left);
        const int h = std::max(1, rect->bottom - rect->top);
        Display* d = static_cast<Display*>(host->mDisplay);
        XResizeWindow(d, host->mParent, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(d, False);
        // The view gets a size at the origin: a request of {10, 20, 310, 220} is answered with {0,
        // 0, 300, 200}.
        v3_view_rect r{0, 0, w, h};
        return v3_cpp_obj(view)->on_size(view, &r);
    }
    ~Frame()
    {
        for (Handler& h : handlers) v3_cpp_obj_unref(h.handler);
        for (Timer& t : timers) v3_cpp_obj_unref(t.handler);
    }
};

namespace {
EditorHost::Frame& frameOf(void* s)
{
    return *static_cast<EditorHost::Frame::Slot*>(s)->owner;
}

// Either slot answers for both interfaces, and the base interface is always the frame slot, so
// identity holds whichever one is asked. This is also how a view gets from its frame to the run
// loop.
v3_result frameQuery(void* s, const v3_tuid iid, void** o)
{
    EditorHost::Frame& f = frameOf(s);
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
        *o = &f.frame;
        return V3_OK;
    }
    if (v3_tuid_match(iid, v3_run_loop_iid)) {
        *o = &f.loop;
        return V3_OK;
    }
    *o = nullptr;
    return V3_NO_INTERFACE;
}

// Owned by the host; the counts only track use.
uint32_t frameRef(void*)
{
    return 1;
}

const v3_plugin_frame_cpp kFrameVtbl = {
    {frameQuery, frameRef, frameRef},
    {
        [](void* s, v3_plugin_view** view, v3_view_rect* rect) -> v3_result { return frameOf(s).resize(view, rect); },
    },
};

// The position of each entry is the binary contract: register and unregister a handler, then
// register and unregister a timer.
const v3_run_loop_cpp kRunLoopVtbl = {
    {frameQuery, frameRef, frameRef},
    {
        [](void* s, v3_event_handler** handler, int fd) -> v3_result {
            if (!handler || fd < 0) return V3_INVALID_ARG;
            v3_cpp_obj_ref(handler);
            frameOf(s).handlers.push_back({handler, fd});
            return V3_OK;
        },
        [](void* s, v3_event_handler** handler) -> v3_result {
            auto& hs = frameOf(s).handlers;
            bool found = false;
            // Takes out every entry of this handler, not just the first, with one release for
            // each.
            for (auto it = hs.begin(); it != hs.end();)
                if (it->handler == handler) {
                    v3_cpp_obj_unref(it->handler);
                    it = hs.erase(it);
                    found = true;
                } else
                    ++it;
            return found ? V3_OK : V3_INVALID_ARG;
        },
        [](void* s, v3_timer_handler** handler, uint64_t ms) -> v3_result {
            // A timer of 0 ms would always be due and keep poll() from ever sleeping.
            if (!handler || ms == 0) return V3_INVALID_ARG;
            v3_cpp_obj_ref(handler);
            frameOf(s).timers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
            return V3_OK;
        },
        [](void* s, v3_timer_handler** handler) -> v3_result {
            auto& ts = frameOf(s).timers;
            bool found = false;
            for (auto it = ts.begin(); it != ts.end();)
                if (it->handler == handler) {
                    v3_cpp_obj_unref(it->handler);
                    it = ts.erase(it);
                    found = true;
                } else
                    ++it;
            return found ? V3_OK : V3_INVALID_ARG;
        },
    },
};
}  // namespace

// Defined down here because it needs both tables, whose functions in turn need the complete Frame.
EditorHost::Frame::Frame(EditorHost* h) : host(h), frame{&kFrameVtbl, this}, loop{&kRunLoopVtbl, this} {}

std::unique_ptr<EditorHost> EditorHost::open(Plugin& plugin, int width, int height, std::string* error)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        if (error) *error = "cannot open the X display";
        return nullptr;
    }
    std::unique_ptr<EditorHost> host(new EditorHost());
    host->mPlugin = &plugin;
    host->mDisplay = d;
    host->mFrame = std::make_unique<Frame>(host.get());
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
    attrs.event_mask = StructureNotifyMask;
    // X rejects a window with a zero side, hence the minimum of 1.
    host->mParent = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(std::max(1, width)),
                                  static_cast<unsigned>(std::max(1, height)), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(d, host->mParent, "vst3host editor");
    XMapWindow(d, host->mParent);
    // The window must exist on the server before its id reaches a plug-in that may use a
    // connection of its own.
    XSync(d, False);
    return host;
}

EditorHost::~EditorHost()
{
    // The view goes first: while it is being removed it may still unregister through the frame and
    // use the parent window.
    remove();
    mFrame.reset();
    if (mDisplay) {
        XDestroyWindow(dpy(mDisplay), mParent);
        XCloseDisplay(dpy(mDisplay));
    }
}

bool EditorHost::attach(std::string* error)
{
    if (mView) return true;
    v3_edit_controller** c = mPlugin->controller();
    if (!c) {
        if (error) *error = "no edit controller";
        return false;
    }
    v3_plugin_view** view = v3_cpp_obj(c)->create_view(c, "editor");
    if (!view) {
        if (error) *error = "createView gave no view";
        return false;
    }
    // Drops the reference from create_view. mView is still null here, so a later remove() does
    // nothing and attach can be tried again.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        v3_cpp_obj_unref(view);
        return false;
    };
    if (v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) != V3_TRUE)
        return fail("X11EmbedWindowID not supported");
    auto* frame = reinterpret_cast<v3_plugin_frame**>(&mFrame->frame);
    // Set before attached(), so the view can already find the run loop and register while it
    // attaches.
    if (v3_cpp_obj(view)->set_frame(view, frame) != V3_OK) return fail("setFrame failed");
    v3_view_rect r{};
    if (v3_cpp_obj(view)->get_size(view, &r) != V3_OK) return fail("getSize failed");
    XResizeWindow(dpy(mDisplay), mParent, static_cast<unsigned>(std::max(1, r.right - r.left)),
                  static_cast<unsigned>(std::max(1, r.bottom - r.top)));
    XSync(dpy(mDisplay), False);
    if (v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(mParent), V3_VIEW_PLATFORM_TYPE_X11) != V3_OK)
        return fail("attached failed");
    mView = view;
    return true;
}

void EditorHost::remove()
{
    if (!mView) return;
    // The frame is withdrawn only after removed(), which leaves the view its run loop for
    // unregistering.
    v3_cpp_obj(mView)->removed(mView);
    v3_cpp_obj(mView)->set_frame(mView, nullptr);
    v3_cpp_obj_unref(mView);
    mView = nullptr;
}

void EditorHost::pumpParentEvents()
{
    Display* d = dpy(mDisplay);
    // XNextEvent blocks on an empty queue, so XPending is asked first. The events are dropped;
    // left unread, they would make every poll() return at once.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
}

// done() is tested before the clock, so it is asked at least once even with 0 seconds, though no
// handler or timer runs then.
bool EditorHost::runUntil(const std::function<bool()>& done, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    for (;;) {
        pumpParentEvents();
        if (done && done()) return true;
        const Clock::time_point now = Clock::now();
        if (now >= end) return false;
        Clock::time_point wake = end;
        for (const Frame::Timer& t : mFrame->timers) wake = std::min(wake, t.due);
        std::vector<pollfd> fds;
        // The X connection takes index 0, which is why handler i is found at fds[i + 1] below.
        fds.push_back({ConnectionNumber(dpy(mDisplay)), POLLIN, 0});
        for (const Frame::Handler& h : mFrame->handlers) fds.push_back({h.fd, POLLIN, 0});
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        // An overdue timer gives a negative wait, raised to 0. A wait of 400 ms is cut to 50, so
        // done() is asked again soon even when nothing happens.
        poll(fds.data(), fds.size(), static_cast<int>(std::clamp<int64_t>(waitMs, 0, 50)));
        // Handlers may unregister themselves or others while called: work on copies.
        const std::vector<Frame::Handler> handlers = mFrame->handlers;
        for (size_t i = 0; i < handlers.size(); ++i) {
            // poll() reports hang-ups and errors unasked; they are passed on too, so a handler
            // learns that its descriptor closed.
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // An earlier callback in this pass may have unregistered this handler, and the
            // reference released then may have been its last.
            const bool still = std::any_of(mFrame->handlers.begin(), mFrame->handlers.end(),
                                           [&](const Frame::Handler& h) { return h.handler == handlers[i].handler; });
            if (still) v3_cpp_obj(handlers[i].handler)->on_fd_is_set(handlers[i].handler, handlers[i].fd);
        }
        const Clock::time_point after = Clock::now();
        const std::vector<Frame::Timer> timers = mFrame->timers;
        for (const Frame::Timer& t : timers) {
            if (t.due > after) continue;
            auto it = std::find_if(mFrame->timers.begin(), mFrame->timers.end(),
                                   [&](const Frame::Timer& x) { return x.handler == t.handler; });
            if (it == mFrame->timers.end()) continue;
            // Counted from now, not from the old due time, so missed ticks are not made up: a 16
            // ms timer due at 100 but served at 150 fires once, then at 166. Set before the call,
            // since the callback may change the list and invalidate the iterator.
            it->due = after + std::chrono::milliseconds(it->ms);
            v3_cpp_obj(t.handler)->on_timer(t.handler);
        }
    }
}

void EditorHost::runFor(double seconds)
{
    // With an empty done, only the time ends the loop.
    runUntil({}, seconds);
}

unsigned long EditorHost::childWindow() const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    unsigned long child = 0;
    // XQueryTree lists children from bottom to top, so the last one is the topmost.
    if (XQueryTree(dpy(mDisplay), mParent, &root, &parent, &children, &n) && n > 0) child = children[n - 1];
    if (children) XFree(children);
    return child;
}

void EditorHost::parentSize(int& width, int& height) const
{
    XWindowAttributes a{};
    XGetWindowAttributes(dpy(mDisplay), mParent, &a);
    width = a.width;
    height = a.height;
}

bool EditorHost::windowSize(unsigned long window, int& width, int& height) const
{
    XWindowAttributes a{};
    if (!window || !XGetWindowAttributes(dpy(mDisplay), window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

bool EditorHost::viewable(unsigned long window) const
{
    XWindowAttributes a{};
    // IsViewable needs every ancestor mapped as well, so the plug-in's window stops being viewable
    // after hideParent() even if it stays mapped itself.
    return window && XGetWindowAttributes(dpy(mDisplay), window, &a) && a.map_state == IsViewable;
}

bool EditorHost::screenshot(unsigned long window, std::vector<uint8_t>& rgba, int& width, int& height) const
{
    // windowSize must come first: it fills the width and height that the pixel read is given.
    return windowSize(window, width, height) && kestreltools::windowPixels(dpy(mDisplay), window, width, height, rgba);
}

void EditorHost::hideParent()
{
    XUnmapWindow(dpy(mDisplay), mParent);
    XSync(dpy(mDisplay), False);
}

void EditorHost::showParent()
{
    XMapWindow(dpy(mDisplay), mParent);
    XSync(dpy(mDisplay), False);
}

unsigned long EditorHost::focusedWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy(mDisplay), &focus, &revert);
    // Besides a window id this can be 0 (None) or 1 (PointerRoot).
    return focus;
}

unsigned long EditorHost::clipboardOwner() const
{
    Display* d = dpy(mDisplay);
    return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

void EditorHost::moveParent(int x, int y)
{
    XMoveWindow(dpy(mDisplay), mParent, x, y);
    XSync(dpy(mDisplay), False);
}

int EditorHost::eventHandlers() const
{
    // Counts registrations: one handler on two descriptors counts as two.
    return static_cast<int>(mFrame->handlers.size());
}

int EditorHost::timers() const
{
    return static_cast<int>(mFrame->timers.size());
}

uint64_t EditorHost::timerInterval() const
{
    // The interval of the earliest timer still registered. 0 can only mean no timer, as
    // registration refuses 0 ms.
    return mFrame->timers.empty() ? 0 : mFrame->timers.front().ms;
}
}  // namespace vst3host
