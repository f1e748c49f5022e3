/*
 * Publishes a table of registered plug-in classes to a VST3 host through a C-style factory
 * interface. The functions in Glue receive the interface pointer the host holds, find the C++
 * factory through the owner pointer stored beside the vtable pointer, and answer from the records
 * registerClass copied in. Creating an instance looks up the class id, runs the registered create
 * function and returns the requested interface. The factory is reference counted, and its last
 * release clears the global pointer and deletes it under the module mutex.
 */
#include "Vst3Factory.h"

#include <cstring>
#include <new>

#include "IPlugVST3.h"
#include "Vst3Strings.h"
#ifdef KESTREL_EDITOR_VIEW
#include "Vst3View.h"
#endif
#include "travesty/factory.h"

// The last release resets this to null, so a non-null value is dependable only while
// PluginFactoryMutex is held.
CPluginFactory* gPluginFactory = nullptr;

// Static objects rather than leaked ones: both have trivial destruction, and a module that
// is unloaded leaves nothing behind.
std::mutex& PluginFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

WDL_Mutex& InstanceCreationMutex()
{
    static WDL_Mutex mutex;
    return mutex;
}

PFactoryInfo::PFactoryInfo(const char* v, const char* u, const char* e, int32_t f) : flags(f)
{
    vst3str::copyField(vendor, sizeof vendor, v);
    vst3str::copyField(url, sizeof url, u);
    vst3str::copyField(email, sizeof email, e);
}

PClassInfo2::PClassInfo2(const TUID id, int32_t card, const char* cat, const char* nm, uint32_t cflags,
                         const char* subCats, const char* vend, const char* ver, const char* sdkVer)
    : cardinality(card)
    , classFlags(cflags)
{
    // The id is binary and may contain zero bytes, so it is not copied as text. The size comes
    // from the member because the array parameter has decayed to a pointer.
    std::memcpy(cid, id, sizeof cid);
    vst3str::copyField(category, sizeof category, cat);
    vst3str::copyField(name, sizeof name, nm);
    vst3str::copyField(subCategories, sizeof subCategories, subCats);
    vst3str::copyField(vendor, sizeof vendor, vend);
    vst3str::copyField(version, sizeof version, ver);
    vst3str::copyField(sdkVersion, sizeof sdkVersion, sdkVer);
}

// Stores each word most significant byte first whatever the machine's byte order: 0x12345678
// becomes 12 34 56 78.
FUID::FUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    const uint32_t words[4] = {l1, l2, l3, l4};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) mBytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
}

// Inverse of the constructor's packing: bytes 12 34 56 78 give 0x12345678 again. The index must be
// 0 to 3 and is not checked.
uint32_t FUID::word(int i) const
{
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v = (v << 8) | mBytes[i * 4 + b];
    return v;
}

void FUID::toTUID(TUID out) const
{
    std::memcpy(out, mBytes, sizeof mBytes);
}

struct CPluginFactory::Glue {
    // The pointer must be the address of the factory's mSelf record; the cast is unchecked.
    static CPluginFactory& self(void* s) { return *static_cast<Self*>(s)->owner; }

    static v3_result queryInterface(void* s, const v3_tuid iid, void** obj)
    {
        if (!obj) return V3_INVALID_ARG;
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
            v3_tuid_match(iid, v3_plugin_factory_2_iid) || v3_tuid_match(iid, v3_plugin_factory_3_iid)) {
            // The four interface versions share one vtable, so the same pointer answers each id.
            // The reference added here belongs to the caller, who must release it.
            self(s).addRef();
            *obj = s;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t ref(void* s) { return self(s).addRef(); }
    static uint32_t unref(void* s) { return self(s).release(); }

    static v3_result factoryInfo(void* s, v3_factory_info* info)
    {
        if (!info) return V3_INVALID_ARG;
        const PFactoryInfo& mine = self(s).mInfo;
        // Whole destination fields are copied, so the stored arrays must be at least as wide as
        // the host's.
        std::memcpy(info->vendor, mine.vendor, sizeof info->vendor);
        std::memcpy(info->url, mine.url, sizeof info->url);
        std::memcpy(info->email, mine.email, sizeof info->email);
        info->flags = mine.flags;
        return V3_OK;
    }
    static int32_t numClasses(void* s) { return self(s).countClasses(); }

    // Gives null for a negative or too large index, which callers turn into an invalid-argument
    // result. The pointer should not be kept, since a later registration may move the entries.
    static const PClassInfo2* entry(void* s, int32_t idx)
    {
        CPluginFactory& f = self(s);
        return idx >= 0 && idx < f.countClasses() ? &f.mClasses[static_cast<size_t>(idx)].info : nullptr;
    }

    // The fields that the three class-record versions share.
    template <class Info>
    static void copyIdentity(const PClassInfo2& c, Info& info)
    {
        std::memcpy(info.class_id, c.cid, sizeof info.class_id);
        info.cardinality = c.cardinality;
        std::memcpy(info.category, c.category, sizeof info.category);
    }

    static v3_result classInfo(void* s, int32_t idx, v3_class_info* info)
    {
        const PClassInfo2* c = entry(s, idx);
        if (!c || !info) return V3_INVALID_ARG;
        copyIdentity(*c, *info);
        std::memcpy(info->name, c->name, sizeof info->name);
        return V3_OK;
    }

    static v3_result classInfo2(void* s, int32_t idx, v3_class_info_2* info)
    {
        const PClassInfo2* c = entry(s, idx);
        if (!c || !info) return V3_INVALID_ARG;
        copyIdentity(*c, *info);
        std::memcpy(info->name, c->name, sizeof info->name);
        info->class_flags = c->classFlags;
        std::memcpy(info->sub_categories, c->subCategories, sizeof info->sub_categories);
        std::memcpy(info->vendor, c->vendor, sizeof info->vendor);
        std::memcpy(info->version, c->version, sizeof info->version);
        std::memcpy(info->sdk_version, c->sdkVersion, sizeof info->sdk_version);
        return V3_OK;
    }

    static v3_result classInfoUtf16(void* s, int32_t idx, v3_class_info_3* info)
    {
        const PClassInfo2* c = entry(s, idx);
        if (!c || !info) return V3_INVALID_ARG;
        copyIdentity(*c, *info);
        vst3str::toUtf16(c->name, info->name, 64);
        info->class_flags = c->classFlags;
        // Sub-categories remain 8-bit text in this record, unlike the converted strings around
        // them.
        std::memcpy(info->sub_categories, c->subCategories, sizeof info->sub_categories);
        vst3str::toUtf16(c->vendor, info->vendor, 64);
        vst3str::toUtf16(c->version, info->version, 64);
        vst3str::toUtf16(c->sdkVersion, info->sdk_version, 64);
        return V3_OK;
    }

    static v3_result createInstance(void* s, const v3_tuid cid, const v3_tuid iid, void** obj)
    {
        if (!obj) return V3_INVALID_ARG;
        *obj = nullptr;
        if (!cid || !iid) return V3_INVALID_ARG;
        CPluginFactory& f = self(s);
        const ClassEntry* found = nullptr;
        // The loop runs on after a match, but registerClass refuses duplicate ids, so at most one
        // entry fits.
        for (const ClassEntry& c : f.mClasses)
            if (v3_tuid_match(c.info.cid, cid)) found = &c;
        if (!found) return V3_NO_INTERFACE;
        // Nothing thrown while constructing may reach the host; a failed construction has
        // already released whatever it built.
        FUnknown* unknown = nullptr;
        try {
            unknown = found->create(found->context);
        } catch (const std::bad_alloc&) {
            return V3_NOMEM;
        } catch (...) {
            return V3_INTERNAL_ERR;
        }
        if (!unknown) return V3_INTERNAL_ERR;
        const v3_result r = v3_cpp_obj_query_interface(unknown, iid, reinterpret_cast<v3_funknown***>(obj));
        // The create function's reference is dropped whatever the query returned. On success the
        // count goes 1, 2, 1 and the host holds the last one; on failure it goes 1, 0 and the
        // object is destroyed.
        v3_cpp_obj_unref(unknown);
        if (r != V3_OK) *obj = nullptr;
        return r;
    }

    // The context is accepted but not kept, so no reference to it is taken.
    static v3_result setHostContext(void*, v3_funknown**) { return V3_OK; }

    static const v3_plugin_factory_cpp vtable;
};

// Initialisers are positional: their order must match the interface structs, or the host would
// call the wrong function.
const v3_plugin_factory_cpp CPluginFactory::Glue::vtable = {
    {queryInterface, ref, unref},
    {factoryInfo, numClasses, classInfo, createInstance},
    {classInfo2},
    {classInfoUtf16, setHostContext},
};

// mSelf stores this object's address, so the factory must stay where it was constructed.
CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mSelf{&Glue::vtable, this}, mInfo(info) {}

CPluginFactory::~CPluginFactory() = default;

// Returns false for a null record or function, an id already present, or a failed allocation. The
// record is copied, but the context is kept as a bare pointer and must stay valid for later
// creations.
bool CPluginFactory::registerClass(const PClassInfo2* info, CreateInstanceFunc createFunc, void* context)
{
    if (!info || !createFunc) return false;
    for (const ClassEntry& c : mClasses)
        if (std::memcmp(c.info.cid, info->cid, sizeof(TUID)) == 0) return false;
    try {
        mClasses.push_back(ClassEntry{*info, createFunc, context});
    } catch (...) {
        return false;
    }
    return true;
}

uint32_t CPluginFactory::addRef()
{
    return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CPluginFactory::release()
{
    // Under the module's lock, so that GetPluginFactory never hands out a dying factory.
    std::lock_guard<std::mutex> lock(PluginFactoryMutex());
    // fetch_sub yields the previous count, so 1 gives 0 left. The mutex is not recursive: a caller
    // already holding it would deadlock here.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        if (gPluginFactory == this) gPluginFactory = nullptr;
        // The mutex lives outside the factory, so the guard can still unlock it after the
        // deletion.
        delete this;
    }
    return left;
}

// The module's entry and exit; the host calls them around its use of the module.
extern "C" IPLUG_VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle)
{
    (void)sharedLibraryHandle;
    return true;
}

extern "C" IPLUG_VST3_EXPORT bool ModuleExit()
{
    // The factory is not released here; its lifetime rests on the reference count alone.
    return true;
}

#ifdef KESTREL_EDITOR_VIEW
// Every module built on this factory carries the editor view.
namespace {
// The comma expression installs the view factory during static initialisation; the constant exists
// only to trigger that call.
[[maybe_unused]] const bool kViewFactoryInstalled = (IPlugVST3::SetViewFactory(&Vst3View::Create), true);
}
#endif
