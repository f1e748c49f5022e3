/*
 * Loads a VST3 module on Linux, makes plug-in instances from its factory and calls them as a host
 * would, while recording what they send back. Module::load() opens the library and gets the
 * factory, createPlugin() gathers the interfaces of one instance, and Plugin forwards calls to
 * them. Lists, queues and streams passed to the plug-in are plain structs with a function table in
 * front, made for one call. The edit handler and host context live in HostObjects as long as the
 * Plugin. Plugins must be destroyed before their Module, since their code lies in its library.
 */
#include "Vst3Host.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "travesty/bstream.h"
#include "travesty/host.h"

namespace vst3host {
namespace {
// Stops at the first zero or after max units, so a full array without a terminator is not overrun.
std::string fromUtf16(const int16_t* s, size_t max)
{
    std::string out;
    for (size_t i = 0; i < max && s[i]; ++i) {
        // The units are signed; without this cast, values from 0x8000 up would be sign-extended
        // and give wrong bytes.
        const uint32_t c = static_cast<uint16_t>(s[i]);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            // Two bytes, with the upper bits first: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Cuts text that is too long and always ends it with a zero, so capacity must be at least 1. Bytes
// that do not start a one- to three-byte sequence, or whose sequence is cut off by the end of the
// string, become '?'.
void toUtf16(const std::string& s, int16_t* out, size_t capacity)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size() && n + 1 < capacity; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80)
            out[n++] = c;
        else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // Joins 5 and 6 bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9. The extra step skips the
            // second byte.
            out[n++] = static_cast<int16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            ++i;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out[n++] = static_cast<int16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 2;
        } else
            out[n++] = '?';
    }
    out[n] = 0;
}

// The factory's text fields have a fixed size and may be full to the last byte, so the length is
// bounded by the array.
std::string field(const char* s, size_t max)
{
    return std::string(s, strnlen(s, max));
}

void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Host-side objects are owned by the host; their reference counts only track use.
template <class Vtbl>
struct HostObject {
    const Vtbl* vtbl;
    std::atomic<int> refs{1};
};

// The interface pointer is the object's own address, because the table pointer is the first member
// of these structs. T must be the type that the table was written for.
template <class T>
T& obj(void* s)
{
    return *static_cast<T*>(s);
}

// ---- parameter changes ----
struct ValueQueue {
    const v3_param_value_queue_cpp* vtbl;
    uint32_t id = 0;
    // Pairs of sample offset and value, in the order they were added.
    std::vector<std::pair<int32_t, double>> points;
};

struct ParamChanges {
    const v3_param_changes_cpp* vtbl;
    std::vector<std::unique_ptr<ValueQueue>> queues;
    ValueQueue* add(uint32_t id);
};

// Knows just the base interface and the one given as Iid. It adds no reference, which fits
// fakeRef().
template <class T, const v3_tuid* Iid>
v3_result queryOne(void* s, const v3_tuid iid, void** o)
{
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, *Iid)) {
        *o = s;
        return V3_OK;
    }
    *o = nullptr;
    return V3_NO_INTERFACE;
}

// A constant count: these objects are locals or members on the host's side, so a release by the
// plug-in must not free them.
uint32_t fakeRef(void*)
{
    return 1;
}

const v3_param_value_queue_cpp kQueueVtbl = {
    {queryOne<ValueQueue, &v3_param_value_queue_iid>, fakeRef, fakeRef},
    {
        [](void* s) -> v3_param_id { return obj<ValueQueue>(s).id; },
        [](void* s) -> int32_t { return static_cast<int32_t>(obj<ValueQueue>(s).points.size()); },
        [](void* s, int32_t idx, int32_t* offset, double* value) -> v3_result {
            auto& q = obj<ValueQueue>(s);
            // An index outside the list is refused and leaves the outputs as they were.
            if (idx < 0 || idx >= static_cast<int32_t>(q.points.size())) return V3_INVALID_ARG;
            if (offset) *offset = q.points[static_cast<size_t>(idx)].first;
            if (value) *value = q.points[static_cast<size_t>(idx)].second;
            return V3_OK;
        },
        [](void* s, int32_t offset, double value, int32_t* idx) -> v3_result {
            auto& q = obj<ValueQueue>(s);
            // Points are appended without sorting, so the reported index is the last one.
            q.points.emplace_back(offset, value);
            if (idx) *idx = static_cast<int32_t>(q.points.size()) - 1;
            return V3_OK;
        },
    },
};

const v3_param_changes_cpp kChangesVtbl = {
    {queryOne<ParamChanges, &v3_param_changes_iid>, fakeRef, fakeRef},
    {
        [](void* s) -> int32_t { return static_cast<int32_t>(obj<ParamChanges>(s).queues.size()); },
        [](void* s, int32_t idx) -> v3_param_value_queue** {
            auto& c = obj<ParamChanges>(s);
            if (idx < 0 || idx >= static_cast<int32_t>(c.queues.size())) return nullptr;
            return reinterpret_cast<v3_param_value_queue**>(c.queues[static_cast<size_t>(idx)].get());
        },
        [](void* s, v3_param_id* id, int32_t* index) -> v3_param_value_queue** {
            auto& c = obj<ParamChanges>(s);
            if (!id) return nullptr;
            // An id that already has a queue gets that queue back, so there is one queue per
            // parameter. The loop below finds its index in both cases.
            ValueQueue* q = c.add(*id);
            if (index)
                for (size_t i = 0; i < c.queues.size(); ++i)
                    if (c.queues[i].get() == q) *index = static_cast<int32_t>(i);
            return reinterpret_cast<v3_param_value_queue**>(q);
        },
    },
};

// The linear search keeps ids unique and the queues in order of first use. They are held by
// pointer so that a queue already handed to the plug-in stays in place when the vector grows.
ValueQueue* ParamChanges::add(uint32_t id)
{
    for (auto& q : queues)
        if (q->id == id) return q.get();
    auto q = std::make_unique<ValueQueue>();
    q->vtbl = &kQueueVtbl;
    q->id = id;
    queues.push_back(std::move(q));
    return queues.back().get();
}

// ---- event list ----
struct EventList {
    const v3_event_list_cpp* vtbl;
    std::vector<v3_event> events;
};

const v3_event_list_cpp kEventsVtbl = {
    {queryOne<EventList, &v3_event_list_iid>, fakeRef, fakeRef},
    {
        [](void* s) -> uint32_t { return static_cast<uint32_t>(obj<EventList>(s).events.size()); },
        [](void* s, int32_t idx, v3_event* e) -> v3_result {
            auto& l = obj<EventList>(s);
            if (!e || idx < 0 || idx >= static_cast<int32_t>(l.events.size())) return V3_INVALID_ARG;
            *e = l.events[static_cast<size_t>(idx)];
            return V3_OK;
        },
        [](void* s, v3_event* e) -> v3_result {
            if (!e) return V3_INVALID_ARG;
            // The event struct is copied, so the plug-in may reuse its own afterwards.
            obj<EventList>(s).events.push_back(*e);
            return V3_OK;
        },
    },
};

// ---- memory stream ----
struct v3_bstream_cpp : v3_funknown {
    v3_bstream stream;
};

struct MemoryStream {
    const v3_bstream_cpp* vtbl;
    std::vector<uint8_t> data;
    // Shared by reading and writing, and carried over between calls until something seeks.
    int64_t pos = 0;
};

const v3_bstream_cpp kStreamVtbl = {
    {queryOne<MemoryStream, &v3_bstream_iid>, fakeRef, fakeRef},
    {
        [](void* s, void* buffer, int32_t n, int32_t* got) -> v3_result {
            auto& m = obj<MemoryStream>(s);
            if (n < 0 || !buffer) return V3_INVALID_ARG;
            const int64_t left = static_cast<int64_t>(m.data.size()) - m.pos;
            // A short read is still a success: with 10 bytes, position 8 and n = 4, got is 2. At
            // or beyond the end left is zero or negative, and the read gives 0 bytes.
            const int32_t k = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
            if (k > 0) std::memcpy(buffer, m.data.data() + m.pos, static_cast<size_t>(k));
            m.pos += k;
            if (got) *got = k;
            return V3_OK;
        },
        [](void* s, void* buffer, int32_t n, int32_t* written) -> v3_result {
            auto& m = obj<MemoryStream>(s);
            if (n < 0 || (!buffer && n > 0)) return V3_INVALID_ARG;
            // Overwrites from the position and grows only as needed: 4 bytes held, position 2 and
            // n = 5 give 7 bytes. After a seek past the end, the gap is filled with zeros.
            const size_t end = static_cast<size_t>(m.pos) + static_cast<size_t>(n);
            if (m.data.size() < end) m.data.resize(end);
            if (n > 0) std::memcpy(m.data.data() + m.pos, buffer, static_cast<size_t>(n));
            m.pos += n;
            if (written) *written = n;
            return V3_OK;
        },
        [](void* s, int64_t p, int32_t mode, int64_t* result) -> v3_result {
            auto& m = obj<MemoryStream>(s);
            // Modes other than set and current count from the end.
            int64_t base = mode == V3_SEEK_SET ? 0 : mode == V3_SEEK_CUR ? m.pos : static_cast<int64_t>(m.data.size());
            const int64_t next = base + p;
            // Seeking before the start fails without moving; seeking past the end is allowed.
            if (next < 0) return V3_INVALID_ARG;
            m.pos = next;
            if (result) *result = next;
            return V3_OK;
        },
        [](void* s, int64_t* p) -> v3_result {
            if (p) *p = obj<MemoryStream>(s).pos;
            return V3_OK;
        },
    },
};
}  // namespace

// ---- host context and component handler ----
struct Plugin::HostObjects {
    // The table pointer comes first, as the plug-in expects; owner lets the callbacks find the
    // record of edits.
    struct Handler {
        const v3_funknown* vtbl;
        HostObjects* owner;
    };
    struct Application {
        const v3_funknown* vtbl;
        HostObjects* owner;
    };

    struct HandlerVtbl : v3_funknown {
        v3_component_handler handler;
    };

    Handler handler;
    Application application;
    // Counts the references that the plug-in holds on the handler. Reaching 0 frees nothing, since
    // the handler is a member here.
    std::atomic<int> handlerRefs{0};
    // Begin, perform and end calls in the order they arrived.
    std::vector<HandlerEdit> edits;

    HostObjects();
};

namespace {
// Only for pointers to the edit handler, as the cast takes s to be a Handler.
Plugin::HostObjects& hostOf(void* s)
{
    return *static_cast<Plugin::HostObjects::Handler*>(s)->owner;
}

const Plugin::HostObjects::HandlerVtbl kHandlerVtbl = {
    {
        [](void* s, const v3_tuid iid, void** o) -> v3_result {
            if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) {
                // A successful query counts as a reference, unlike in queryOne(), so queries and
                // releases balance here.
                ++hostOf(s).handlerRefs;
                *o = s;
                return V3_OK;
            }
            *o = nullptr;
            return V3_NO_INTERFACE;
        },
        [](void* s) -> uint32_t { return static_cast<uint32_t>(++hostOf(s).handlerRefs); },
        [](void* s) -> uint32_t { return static_cast<uint32_t>(--hostOf(s).handlerRefs); },
    },
    {
        [](void* s, v3_param_id id) -> v3_result {
            // Begin and end carry no value, so 0.0 fills the field.
            hostOf(s).edits.push_back({HandlerEdit::Begin, id, 0.0});
            return V3_OK;
        },
        [](void* s, v3_param_id id, double v) -> v3_result {
            hostOf(s).edits.push_back({HandlerEdit::Perform, id, v});
            return V3_OK;
        },
        [](void* s, v3_param_id id) -> v3_result {
            hostOf(s).edits.push_back({HandlerEdit::End, id, 0.0});
            return V3_OK;
        },
        [](void*, int32_t) -> v3_result { return V3_OK; },
    },
};

struct ApplicationVtbl : v3_funknown {
    v3_host_application app;
};

const ApplicationVtbl kApplicationVtbl = {
    {
        [](void* s, const v3_tuid iid, void** o) -> v3_result {
            if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
                *o = s;
                return V3_OK;
            }
            *o = nullptr;
            return V3_NO_INTERFACE;
        },
        fakeRef,
        fakeRef,
    },
    {
        [](void*, v3_str_128 name) -> v3_result {
            toUtf16("vst3host", name, 128);
            return V3_OK;
        },
        [](void*, v3_tuid, v3_tuid, void** o) -> v3_result {
            // This host makes no objects for plug-ins. The output is cleared so that a caller who
            // ignores the result finds null.
            if (o) *o = nullptr;
            return V3_NOT_IMPLEMENTED;
        },
    },
};
}  // namespace

// Both members store this, so the object must not move; Plugin holds it by unique_ptr.
Plugin::HostObjects::HostObjects() : handler{&kHandlerVtbl, this}, application{&kApplicationVtbl, this} {}

// ---- ProcessCall helpers ----
double ProcessCall::sample(int channel, int frame) const
{
    // at() throws std::out_of_range for a channel or frame that the last call did not produce.
    if (sampleSize == V3_SAMPLE_64) return out64.at(static_cast<size_t>(channel)).at(static_cast<size_t>(frame));
    return out32.at(static_cast<size_t>(channel)).at(static_cast<size_t>(frame));
}

// Goes through both buffers, as process() fills just one and empties the other. No samples give 0.
// A NaN compares false and so does not change the result.
double ProcessCall::peak() const
{
    double p = 0.0;
    for (const auto& c : out32)
        for (float v : c) p = std::max(p, std::fabs(static_cast<double>(v)));
    for (const auto& c : out64)
        for (double v : c) p = std::max(p, std::fabs(v));
    return p;
}

v3_event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
    v3_event e;
    // Clears the whole event, so fields not set below, including the bus index and flags, are zero
    // and not stack contents.
    std::memset(&e, 0, sizeof e);
    e.sample_offset = offset;
    e.type = V3_EVENT_NOTE_ON;
    e.note_on.channel = channel;
    e.note_on.pitch = pitch;
    e.note_on.velocity = velocity;
    // -1 means that the note has no id, so the plug-in has to match it by channel and pitch.
    e.note_on.note_id = -1;
    return e;
}

v3_event noteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
    v3_event e;
    std::memset(&e, 0, sizeof e);
    e.sample_offset = offset;
    e.type = V3_EVENT_NOTE_OFF;
    e.note_off.channel = channel;
    e.note_off.pitch = pitch;
    e.note_off.velocity = velocity;
    // Must agree with noteOn(), which also gives no id, so that the pair is matched by channel and
    // pitch.
    e.note_off.note_id = -1;
    return e;
}

// Describes one moment of the transport. Sample position and quarter position are taken as given
// and not checked against each other or the tempo.
v3_process_context makeContext(double sampleRate, double bpm, int64_t samplePos, double ppq, bool playing)
{
    v3_process_context c;
    std::memset(&c, 0, sizeof c);
    c.sample_rate = sampleRate;
    c.bpm = bpm;
    c.project_time_in_samples = samplePos;
    c.continuous_time_in_samples = samplePos;
    c.project_time_quarters = ppq;
    c.time_sig_numerator = 4;
    c.time_sig_denom = 4;
    // A plug-in should read only the fields marked here. Fields without a flag, such as the bar
    // position, stay zero from the memset.
    c.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TIME_SIG_VALID |
              (playing ? static_cast<uint32_t>(V3_PROCESS_CTX_PLAYING) : 0u);
    return c;
}

// ---- Module ----
std::string moduleFileOf(const std::string& bundlePath)
{
    struct stat st;
    // A plain file is taken to be the library itself. A missing path also comes back unchanged, so
    // dlopen() reports it under the name the caller gave.
    if (stat(bundlePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return bundlePath;
    std::string base = bundlePath;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // "/x/Foo.vst3/" loses its slash and gives "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". Without
    // the trimming the name would be empty.
    std::string name = base.substr(base.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return base + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error)
{
    // Owned from the start, so each early return below runs the destructor, which undoes just the
    // steps that were reached.
    std::unique_ptr<Module> m(new Module);
    m->mSoPath = moduleFileOf(path);
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer's exit scan reads the thread-local blocks of libraries that went away
    // with an unloaded module and crashes; sanitizer builds keep the module mapped
    // (ModuleExit still runs).
    constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
    // All symbols are resolved now, so a missing function fails here and not in the middle of a
    // call; the module's own symbols stay hidden from libraries loaded later.
    constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#endif
    m->mHandle = dlopen(m->mSoPath.c_str(), kLoadFlags);
    if (!m->mHandle) {
        const char* e = dlerror();
        setError(error, std::string("dlopen failed: ") + (e ? e : "?"));
        return nullptr;
    }
    using EntryFn = bool (*)(void*);
    using FactoryFn = v3_funknown** (*)();
    auto entry = reinterpret_cast<EntryFn>(dlsym(m->mHandle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(m->mHandle, "GetPluginFactory"));
    // ModuleExit is looked for before anything is started, so a module that could not be shut down
    // is never entered.
    if (!entry || !getFactory || !dlsym(m->mHandle, "ModuleExit")) {
        setError(error, "module lacks ModuleEntry, ModuleExit or GetPluginFactory");
        return nullptr;
    }
    if (!entry(m->mHandle)) {
        setError(error, "ModuleEntry failed");
        return nullptr;
    }
    // From here on the destructor calls ModuleExit; after a refused entry it must not.
    m->mEntered = true;
    v3_funknown** unknown = getFactory();
    if (!unknown) {
        setError(error, "GetPluginFactory returned null");
        return nullptr;
    }
    void* f = nullptr;
    // The query gives a reference of its own, so the one from GetPluginFactory is released on both
    // paths and mFactory keeps exactly one.
    if (v3_cpp_obj_query_interface(unknown, v3_plugin_factory_iid, reinterpret_cast<v3_funknown***>(&f)) != V3_OK ||
        !f) {
        v3_cpp_obj_unref(unknown);
        setError(error, "factory lacks IPluginFactory");
        return nullptr;
    }
    v3_cpp_obj_unref(unknown);
    m->mFactory = static_cast<v3_plugin_factory**>(f);
    return m;
}

// The factory is released first, then the module is told to exit, then the library is closed,
// since the first two steps run code inside it.
Module::~Module()
{
    if (mFactory) v3_cpp_obj_unref(mFactory);
    if (mHandle) {
        if (mEntered) {
            auto exitFn = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit"));
            if (exitFn) exitFn();
        }
        dlclose(mHandle);
    }
}

// A fresh call on each use, apart from the stored mFactory. A reference that comes with the result
// is the caller's to release.
v3_funknown** Module::callGetPluginFactory() const
{
    auto getFactory = reinterpret_cast<v3_funknown** (*)()>(dlsym(mHandle, "GetPluginFactory"));
    return getFactory ? getFactory() : nullptr;
}

FactoryInfo Module::factoryInfo() const
{
    FactoryInfo out;
    v3_factory_info info;
    std::memset(&info, 0, sizeof info);
    // If the factory refuses, the caller gets a default FactoryInfo and no error.
    if (v3_cpp_obj(mFactory)->get_factory_info(mFactory, &info) == V3_OK) {
        out.vendor = field(info.vendor, sizeof info.vendor);
        out.url = field(info.url, sizeof info.url);
        out.email = field(info.email, sizeof info.email);
        out.flags = info.flags;
    }
    return out;
}

int32_t Module::classCount() const
{
    return v3_cpp_obj(mFactory)->num_classes(mFactory);
}

// Each class is described by up to three calls, as the later factory interfaces are optional.
// hasInfo2 and hasInfo3 tell which of them answered.
std::vector<ClassInfo> Module::classes() const
{
    std::vector<ClassInfo> out;
    void* f2 = nullptr;
    void* f3 = nullptr;
    v3_cpp_obj_query_interface(mFactory, v3_plugin_factory_2_iid, reinterpret_cast<v3_funknown***>(&f2));
    v3_cpp_obj_query_interface(mFactory, v3_plugin_factory_3_iid, reinterpret_cast<v3_funknown***>(&f3));
    const int32_t n = classCount();
    for (int32_t i = 0; i < n; ++i) {
        ClassInfo c;
        v3_class_info info;
        std::memset(&info, 0, sizeof info);
        // A class that cannot be read is left out, so a position in the result need not be the
        // factory's index.
        if (v3_cpp_obj(mFactory)->get_class_info(mFactory, i, &info) != V3_OK) continue;
        c.cid.assign(info.class_id, info.class_id + 16);
        c.cardinality = info.cardinality;
        c.category = field(info.category, sizeof info.category);
        c.name = field(info.name, sizeof info.name);
        if (f2) {
            auto** factory2 = static_cast<v3_plugin_factory_2**>(f2);
            v3_class_info_2 i2;
            std::memset(&i2, 0, sizeof i2);
            // Uses the same index i as the basic call, so both descriptions belong to the same
            // class.
            if (v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &i2) == V3_OK) {
                c.hasInfo2 = true;
                c.classFlags = i2.class_flags;
                c.subCategories = field(i2.sub_categories, sizeof i2.sub_categories);
                c.vendor = field(i2.vendor, sizeof i2.vendor);
                c.version = field(i2.version, sizeof i2.version);
                c.sdkVersion = field(i2.sdk_version, sizeof i2.sdk_version);
            }
        }
        if (f3) {
            auto** factory3 = static_cast<v3_plugin_factory_3**>(f3);
            v3_class_info_3 i3;
            std::memset(&i3, 0, sizeof i3);
            if (v3_cpp_obj(factory3)->get_class_info_utf16(factory3, i, &i3) == V3_OK) {
                c.hasInfo3 = true;
                // The UTF-16 texts are kept apart from the 8-bit ones, so a caller can compare the
                // two.
                c.name3 = fromUtf16(i3.name, 64);
                c.vendor3 = fromUtf16(i3.vendor, 64);
                c.version3 = fromUtf16(i3.version, 64);
                c.sdkVersion3 = fromUtf16(i3.sdk_version, 64);
            }
        }
        out.push_back(std::move(c));
    }
    // Matches the two queries at the top; both interfaces are needed until the loop is done.
    if (f2) v3_cpp_obj_unref(static_cast<v3_funknown**>(f2));
    if (f3) v3_cpp_obj_unref(static_cast<v3_funknown**>(f3));
    return out;
}

v3_result Module::createInstanceRaw(const ClassId& cid, const v3_tuid iid, void** obj) const
{
    // Always passes 16 bytes: a shorter id is filled up with zeros and a longer one is cut.
    uint8_t id[16] = {};
    std::copy_n(cid.begin(), std::min<size_t>(16, cid.size()), id);
    return v3_cpp_obj(mFactory)->create_instance(mFactory, id, iid, obj);
}

// An empty id picks the first class in the audio module category. The steps follow the order VST3
// expects: create, initialize, then look for further interfaces. Null is returned, with the reason
// in error, if the component or its processor is missing; a missing controller is accepted.
std::unique_ptr<Plugin> Module::createPlugin(const ClassId& wanted, std::string* error) const
{
    ClassId cid = wanted;
    if (cid.empty()) {
        for (const ClassInfo& c : classes())
            if (c.category == "Audio Module Class") {
                cid = c.cid;
                break;
            }
        if (cid.empty()) {
            setError(error, "no audio module class");
            return nullptr;
        }
    }
    // Its destructor cleans up after each failed step below, guided by the pointers and flags set
    // so far.
    std::unique_ptr<Plugin> p(new Plugin);
    void* component = nullptr;
    const v3_result r = createInstanceRaw(cid, v3_component_iid, &component);
    if (r != V3_OK || !component) {
        setError(error, "create_instance failed: " + std::to_string(r));
        return nullptr;
    }
    p->mComponent = static_cast<v3_component**>(component);
    // The address of a member of HostObjects, which the plug-in may keep, so it has to live as
    // long as the instance.
    auto* hostContext = reinterpret_cast<v3_funknown**>(&p->mHost->application);
    if (v3_cpp_obj_initialize(p->mComponent, hostContext) != V3_OK) {
        setError(error, "component initialize failed");
        return nullptr;
    }
    // Tells the destructor that terminate is due; a component that failed to initialize gets only
    // its release.
    p->mInitialized = true;

    void* o = nullptr;
    if (v3_cpp_obj_query_interface(p->mComponent, v3_audio_processor_iid, reinterpret_cast<v3_funknown***>(&o)) ==
        V3_OK)
        p->mProcessor = static_cast<v3_audio_processor**>(o);
    o = nullptr;
    if (v3_cpp_obj_query_interface(p->mComponent, v3_edit_controller_iid, reinterpret_cast<v3_funknown***>(&o)) ==
            V3_OK &&
        o) {
        p->mController = static_cast<v3_edit_controller**>(o);
        // Component and controller are one object here, already initialized above.
        // mControllerInitialized stays false so that it is not terminated twice.
        p->mSingle = true;
    } else {
        // Otherwise the component names the class of its controller, which is a second object with
        // its own initialize. If any of these steps fails to give one, the plug-in goes on without
        // a controller.
        v3_tuid ccid = {};
        if (v3_cpp_obj(p->mComponent)->get_controller_class_id(p->mComponent, ccid) == V3_OK) {
            ClassId id(ccid, ccid + 16);
            o = nullptr;
            if (createInstanceRaw(id, v3_edit_controller_iid, &o) == V3_OK && o) {
                p->mController = static_cast<v3_edit_controller**>(o);
                p->mSingle = false;
                if (v3_cpp_obj_initialize(p->mController, hostContext) == V3_OK) p->mControllerInitialized = true;
            }
        }
    }
    // Checked after the controller was set up; the destructor then takes both parts down again.
    if (!p->mProcessor) {
        setError(error, "no IAudioProcessor");
        return nullptr;
    }
    if (p->mController) {
        // From now on the edits that the plug-in reports are recorded in mHost->edits.
        v3_cpp_obj(p->mController)
            ->set_component_handler(p->mController, reinterpret_cast<v3_component_handler**>(&p->mHost->handler));
        o = nullptr;
        if (v3_cpp_obj_query_interface(p->mController, v3_midi_mapping_iid, reinterpret_cast<v3_funknown***>(&o)) ==
            V3_OK)
            p->mMidiMapping = static_cast<v3_midi_mapping**>(o);
    }
    o = nullptr;
    if (v3_cpp_obj_query_interface(p->mProcessor, v3_process_context_requirements_iid,
                                   reinterpret_cast<v3_funknown***>(&o)) == V3_OK)
        p->mContextRequirements = static_cast<v3_process_context_requirements**>(o);

    v3_speaker_arrangement arr = 0;
    // An arrangement has one bit per speaker, so the number of set bits is the channel count: 0x3
    // gives 2. process() uses it when the call names no count of its own.
    if (v3_cpp_obj(p->mProcessor)->get_bus_arrangement(p->mProcessor, V3_OUTPUT, 0, &arr) == V3_OK)
        p->mOutChannels = __builtin_popcountll(arr);
    return p;
}

// ---- Plugin ----
Plugin::Plugin() : mHost(std::make_unique<HostObjects>()) {}

// Goes backwards through the life of the plug-in: stop processing, deactivate, terminate, release.
// The handler is taken away before terminate, so the controller no longer points to it when mHost
// goes.
Plugin::~Plugin()
{
    if (mProcessing) setProcessing(false);
    if (mActive) setActive(false);
    if (mController) {
        v3_cpp_obj(mController)->set_component_handler(mController, nullptr);
        // True only for a separate controller; a combined one is covered by the component's
        // terminate below.
        if (mControllerInitialized) v3_cpp_obj_terminate(mController);
    }
    if (mComponent && mInitialized) v3_cpp_obj_terminate(mComponent);
    // Each of these pointers came with its own reference, even where several name the same object,
    // so each is released once.
    if (mContextRequirements) v3_cpp_obj_unref(mContextRequirements);
    if (mMidiMapping) v3_cpp_obj_unref(mMidiMapping);
    if (mController) v3_cpp_obj_unref(mController);
    if (mProcessor) v3_cpp_obj_unref(mProcessor);
    if (mComponent) v3_cpp_obj_unref(mComponent);
}

// On success the caller owns the reference that comes with o.
v3_result Plugin::queryInterface(const v3_tuid iid, void** o) const
{
    return v3_cpp_obj_query_interface(mComponent, iid, reinterpret_cast<v3_funknown***>(o));
}

int32_t Plugin::busCount(int32_t mediaType, int32_t direction) const
{
    return v3_cpp_obj(mComponent)->get_bus_count(mComponent, mediaType, direction);
}

std::optional<BusInfo> Plugin::busInfo(int32_t mediaType, int32_t direction, int32_t idx) const
{
    v3_bus_info info;
    // Zeroed first, so a name that the plug-in leaves unset reads as empty.
    std::memset(&info, 0, sizeof info);
    if (v3_cpp_obj(mComponent)->get_bus_info(mComponent, mediaType, direction, idx, &info) != V3_OK)
        return std::nullopt;
    return BusInfo{info.media_type, info.direction, info.channel_count, fromUtf16(info.bus_name, 128),
                   info.bus_type,   info.flags};
}

v3_result Plugin::setBusArrangements(const std::vector<v3_speaker_arrangement>& inputs,
                                     const std::vector<v3_speaker_arrangement>& outputs)
{
    // The interface takes non-const arrays, so the plug-in gets copies and the caller's lists
    // cannot change.
    std::vector<v3_speaker_arrangement> in = inputs;
    std::vector<v3_speaker_arrangement> out = outputs;
    const v3_result r =
        v3_cpp_obj(mProcessor)
            ->set_bus_arrangements(mProcessor, in.empty() ? nullptr : in.data(), static_cast<int32_t>(in.size()),
                                   out.empty() ? nullptr : out.data(), static_cast<int32_t>(out.size()));
    // Read again even after a refusal, because the plug-in may have settled on another layout than
    // the one asked for.
    if (auto arr = busArrangement(V3_OUTPUT, 0)) mOutChannels = __builtin_popcountll(*arr);
    return r;
}

std::optional<v3_speaker_arrangement> Plugin::busArrangement(int32_t direction, int32_t idx) const
{
    v3_speaker_arrangement arr = 0;
    if (v3_cpp_obj(mProcessor)->get_bus_arrangement(mProcessor, direction, idx, &arr) != V3_OK) return std::nullopt;
    return arr;
}

v3_result Plugin::canProcessSampleSize(int32_t size) const
{
    return v3_cpp_obj(mProcessor)->can_process_sample_size(mProcessor, size);
}

// VST3 expects this while the plug-in is inactive, so call it before setActive(true). maxBlock is
// the largest number of frames that later process calls may use.
v3_result Plugin::setupProcessing(double sampleRate, int32_t maxBlock, int32_t sampleSize, int32_t mode)
{
    v3_process_setup setup{mode, sampleSize, maxBlock, sampleRate};
    mSampleRate = sampleRate;
    return v3_cpp_obj(mProcessor)->setup_processing(mProcessor, &setup);
}

v3_result Plugin::setActive(bool active)
{
    const v3_result r = v3_cpp_obj(mComponent)->set_active(mComponent, active ? 1 : 0);
    // Follows only what the plug-in accepted: after a refused stop it stays true, and the
    // destructor tries again.
    if (r == V3_OK) mActive = active;
    return r;
}

v3_result Plugin::setProcessing(bool processing)
{
    const v3_result r = v3_cpp_obj(mProcessor)->set_processing(mProcessor, processing ? 1 : 0);
    // A refused start leaves it false, and a stop clears it whatever the plug-in answers.
    mProcessing = processing && r == V3_OK;
    return r;
}

// Runs one block: makes the buffers and lists, calls the plug-in, then copies what it sent back
// into call. Earlier output in call is replaced. The plug-in must have been set up for the sample
// size used here.
v3_result Plugin::process(ProcessCall& call)
{
    const int32_t frames = call.frames > 0 ? call.frames : 0;
    // A negative count means the channels of the plug-in's first output bus; 0 is a valid request
    // for none.
    const int32_t channels = call.channels >= 0 ? call.channels : mOutChannels;
    const bool wide = call.sampleSize == V3_SAMPLE_64;

    call.out32.clear();
    call.out64.clear();
    std::vector<float*> ptr32;
    std::vector<double*> ptr64;
    if (wide) {
        // Filled with zeros, so samples that the plug-in does not write read as silence.
        call.out64.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), 0.0));
        // Taken only after the channel list has its final size, since growing it could move the
        // data. A block of 0 frames gives null pointers.
        for (auto& c : call.out64) ptr64.push_back(c.empty() ? nullptr : c.data());
    } else {
        call.out32.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        for (auto& c : call.out32) ptr32.push_back(c.empty() ? nullptr : c.data());
    }
    v3_audio_bus_buffers bus;
    std::memset(&bus, 0, sizeof bus);
    bus.num_channels = channels;
    if (wide)
        bus.channel_buffers_64 = ptr64.empty() ? nullptr : ptr64.data();
    else
        bus.channel_buffers_32 = ptr32.empty() ? nullptr : ptr32.data();

    ParamChanges in{&kChangesVtbl, {}};
    // Sorts the points into one queue per id: (5, offset 0), (7, offset 0), (5, offset 32) give
    // queue 5 with two points and queue 7 with one. Within a queue the caller's order is kept, so
    // offsets should already rise.
    for (const ParamPoint& p : call.paramChanges) in.add(p.id)->points.emplace_back(p.offset, p.value);
    ParamChanges out{&kChangesVtbl, {}};
    EventList inEvents{&kEventsVtbl, call.events};
    EventList outEvents{&kEventsVtbl, {}};

    v3_process_data data;
    std::memset(&data, 0, sizeof data);
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = call.sampleSize;
    // The count as given, while the buffers use the one held at 0 or more.
    data.nframes = call.frames;
    data.num_input_buses = 0;
    data.inputs = nullptr;
    // With noBuffers the plug-in sees no output bus at all, as in a call that only passes
    // parameters.
    data.num_output_buses = call.noBuffers ? 0 : 1;
    data.outputs = call.noBuffers ? nullptr : &bus;
    // Null stands for a host that sends no list, which differs from an empty list; input and
    // output are switched together.
    data.input_params = call.noParamChanges ? nullptr : reinterpret_cast<v3_param_changes**>(&in);
    data.output_params = call.noParamChanges ? nullptr : reinterpret_cast<v3_param_changes**>(&out);
    data.input_events = call.noEventList ? nullptr : reinterpret_cast<v3_event_list**>(&inEvents);
    data.output_events = call.noEventList ? nullptr : reinterpret_cast<v3_event_list**>(&outEvents);
    v3_process_context ctx;
    // A copy, so the plug-in cannot change the caller's context. Without one data.ctx stays null
    // from the memset.
    if (call.context) {
        ctx = *call.context;
        data.ctx = &ctx;
    }

    const v3_result r = v3_cpp_obj(mProcessor)->process(mProcessor, &data);
    // The lists end with this function, so their contents are copied out, even when the plug-in
    // returned an error.
    call.outEvents = outEvents.events;
    call.outParams.clear();
    // Ordered by queue, so points of different parameters are not merged by offset.
    for (const auto& q : out.queues)
        for (const auto& pt : q->points) call.outParams.push_back({q->id, pt.first, pt.second});
    return r;
}

int32_t Plugin::parameterCount() const
{
    // Without a controller there are no parameters, so loops over the count simply do nothing.
    return mController ? v3_cpp_obj(mController)->get_parameter_count(mController) : 0;
}

std::optional<ParamInfo> Plugin::parameterInfo(int32_t idx) const
{
    if (!mController) return std::nullopt;
    v3_param_info info;
    std::memset(&info, 0, sizeof info);
    // Also ends here for an index that the controller rejects, so the caller can tell it from a
    // parameter with empty texts.
    if (v3_cpp_obj(mController)->get_parameter_info(mController, idx, &info) != V3_OK) return std::nullopt;
    ParamInfo p;
    p.id = info.param_id;
    p.title = fromUtf16(info.title, 128);
    p.shortTitle = fromUtf16(info.short_title, 128);
    p.units = fromUtf16(info.units, 128);
    p.stepCount = info.step_count;
    p.defaultNormalized = info.default_normalised_value;
    p.unitId = info.unit_id;
    p.flags = info.flags;
    return p;
}

std::vector<ParamInfo> Plugin::parameterInfos() const
{
    std::vector<ParamInfo> out;
    const int32_t n = parameterCount();
    for (int32_t i = 0; i < n; ++i)
        if (auto p = parameterInfo(i)) out.push_back(*p);
    return out;
}

std::optional<std::string> Plugin::stringForValue(uint32_t id, double normalized) const
{
    if (!mController) return std::nullopt;
    v3_str_128 text;
    // Text that the plug-in leaves unterminated ends at the zeros set here, or at the bound of 128
    // below.
    std::memset(text, 0, sizeof text);
    if (v3_cpp_obj(mController)->get_parameter_string_for_value(mController, id, normalized, text) != V3_OK)
        return std::nullopt;
    return fromUtf16(text, 128);
}

std::optional<double> Plugin::valueForString(uint32_t id, const std::string& text) const
{
    if (!mController) return std::nullopt;
    int16_t utf16[128];
    // Keeps at most 127 units and the closing zero, which the plug-in relies on to find the end.
    toUtf16(text, utf16, 128);
    double v = 0.0;
    if (v3_cpp_obj(mController)->get_parameter_value_for_string(mController, id, utf16, &v) != V3_OK)
        return std::nullopt;
    return v;
}

// Needs a controller, as do the next three methods; stringForValue() and valueForString() check
// for one themselves.
double Plugin::normalizedToPlain(uint32_t id, double normalized) const
{
    return v3_cpp_obj(mController)->normalised_parameter_to_plain(mController, id, normalized);
}

double Plugin::plainToNormalized(uint32_t id, double plain) const
{
    return v3_cpp_obj(mController)->plain_parameter_to_normalised(mController, id, plain);
}

double Plugin::parameterNormalized(uint32_t id) const
{
    return v3_cpp_obj(mController)->get_parameter_normalised(mController, id);
}

// Reaches only the controller. The processor gets its values through paramChanges in process(), so
// a host sends a change to both.
v3_result Plugin::setParameterNormalized(uint32_t id, double normalized)
{
    return v3_cpp_obj(mController)->set_parameter_normalised(mController, id, normalized);
}

std::optional<uint32_t> Plugin::midiControllerAssignment(int32_t bus, int16_t channel, int16_t cc) const
{
    if (!mMidiMapping) return std::nullopt;
    v3_param_id id = 0;
    // No result means either that the plug-in offers no mapping or that this controller number is
    // not assigned on that bus and channel.
    if (v3_cpp_obj(mMidiMapping)->get_midi_controller_assignment(mMidiMapping, bus, channel, cc, &id) != V3_OK)
        return std::nullopt;
    return id;
}

std::optional<uint32_t> Plugin::processContextRequirements() const
{
    // Nullopt means that the plug-in does not offer the interface, which differs from a mask of 0.
    if (!mContextRequirements) return std::nullopt;
    return v3_cpp_obj(mContextRequirements)->get_process_context_requirements(mContextRequirements);
}

std::optional<std::vector<uint8_t>> Plugin::getState() const
{
    // Starts empty and grows with what the component writes; its bytes are returned exactly as
    // written.
    MemoryStream stream{&kStreamVtbl, {}, 0};
    if (v3_cpp_obj(mComponent)->get_state(mComponent, reinterpret_cast<v3_bstream**>(&stream)) != V3_OK)
        return std::nullopt;
    return stream.data;
}

v3_result Plugin::setState(const std::vector<uint8_t>& state, size_t prefix) const
{
    // The state may start in the middle of the stream: prefix 4 and a state of 10 bytes give 14
    // bytes with the position at 4. A plug-in that reads from the current position gets its state,
    // one that seeks to 0 first gets the filler.
    MemoryStream stream{&kStreamVtbl, std::vector<uint8_t>(prefix, 0xEE), static_cast<int64_t>(prefix)};
    stream.data.insert(stream.data.end(), state.begin(), state.end());
    const v3_result r = v3_cpp_obj(mComponent)->set_state(mComponent, reinterpret_cast<v3_bstream**>(&stream));
    if (r == V3_OK && mController && !mSingle) {
        // The component has moved the position, so it goes back to the start of the state before
        // the separate controller reads the same bytes. A combined object has already seen them.
        stream.pos = static_cast<int64_t>(prefix);
        v3_cpp_obj(mController)->set_component_state(mController, reinterpret_cast<v3_bstream**>(&stream));
    }
    return r;
}

const std::vector<HandlerEdit>& Plugin::handlerEdits() const
{
    // A live list, not a copy: it grows with later edits and clearHandlerEdits() empties it.
    return mHost->edits;
}

void Plugin::clearHandlerEdits()
{
    mHost->edits.clear();
}

// ---- ELF dynamic symbols ----
std::vector<std::string> exportedSymbols(const std::string& soPath, std::string* error)
{
    std::vector<std::string> out;
    std::ifstream f(soPath, std::ios::binary);
    // Reads the whole file at once. A file that cannot be opened gives no bytes and so ends in the
    // error below.
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The size is tested first, so the bytes looked at next exist.
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64) {
        setError(error, "not a 64-bit ELF file");
        return out;
    }
    Elf64_Ehdr eh;
    // Copied rather than cast, as the bytes need not be aligned for the struct; the same holds for
    // the copies below.
    std::memcpy(&eh, bytes.data(), sizeof eh);
    // Fetches header i of the section table, or false when it would run past the end of the file.
    auto section = [&](size_t i, Elf64_Shdr& sh) {
        const size_t off = eh.e_shoff + i * eh.e_shentsize;
        if (off + sizeof sh > bytes.size()) return false;
        std::memcpy(&sh, bytes.data() + off, sizeof sh);
        return true;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!section(i, sh) || sh.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strs;
        // For a symbol table, sh_link is the index of the section with its names.
        if (!section(sh.sh_link, strs)) break;
        // An entry size of 0 would divide by zero, so it counts as an empty table.
        const size_t n = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        // Entry 0 of an ELF symbol table is reserved, so counting starts at 1.
        for (size_t k = 1; k < n; ++k) {
            Elf64_Sym sym;
            const size_t off = sh.sh_offset + k * sh.sh_entsize;
            if (off + sizeof sym > bytes.size()) break;
            std::memcpy(&sym, bytes.data() + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports, and local ones cannot be seen from outside; what
            // remains is what the library exports.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            const size_t nameOff = strs.sh_offset + sym.st_name;
            if (nameOff >= bytes.size()) continue;
            // The name ends at its zero or, at the latest, at the end of the file.
            out.emplace_back(bytes.data() + nameOff, strnlen(bytes.data() + nameOff, bytes.size() - nameOff));
        }
    }
    // Gives an order that does not depend on the linker, so lists can be compared; equal names are
    // all kept.
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace vst3host
