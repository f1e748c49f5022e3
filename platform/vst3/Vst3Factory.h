#pragma once
// The VST 3 plug-in factory (IPluginFactory, 2 and 3) over registered class records, and
// what a plug-in's module entry needs to fill them: the factory information, the class
// record, the class identifier from four words.
//
// A plug-in module defines GetPluginFactory itself (with IPLUG_VST3_EXPORT and C
// linkage); ModuleEntry and ModuleExit come from this library. The module-wide factory
// pointer and its lock make a second GetPluginFactory add a reference instead of
// registering again:
//
//   extern "C" IPLUG_VST3_EXPORT FUnknown* GetPluginFactory()
//   {
//     std::lock_guard<std::mutex> lock(PluginFactoryMutex());
//     if (gPluginFactory) { gPluginFactory->addRef(); return gPluginFactory->unknown(); }
//     ... create, registerClass, return gPluginFactory->unknown();
//   }

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "mutex.h"

struct v3_funknown;

// An interface pointer of the binary interface is v3_funknown** (a pointer to the
// object's vtable pointer); FUnknown* is that.
using FUnknown = v3_funknown*;
using TUID = uint8_t[16];

#define IPLUG_VST3_EXPORT __attribute__((visibility("default")))

// Factory flag: class strings are Unicode.
constexpr int32_t kFactoryFlagUnicode = 16;
// Class record values.
constexpr int32_t kManyInstances = 0x7FFFFFFF;
constexpr uint32_t kSimpleModeSupported = 2;
constexpr const char* kVstAudioEffectClass = "Audio Module Class";

struct PFactoryInfo {
    char vendor[64] = {};
    char url[256] = {};
    char email[128] = {};
    int32_t flags = 0;

    PFactoryInfo() = default;
    // Texts are cut to their field and zero-filled.
    PFactoryInfo(const char* vendor, const char* url, const char* email, int32_t flags);
};

struct PClassInfo2 {
    TUID cid = {};
    int32_t cardinality = kManyInstances;
    char category[32] = {};
    char name[64] = {};
    uint32_t classFlags = 0;
    char subCategories[128] = {};
    char vendor[64] = {};
    char version[64] = {};
    char sdkVersion[64] = {};

    PClassInfo2() = default;
    PClassInfo2(const TUID cid, int32_t cardinality, const char* category, const char* name, uint32_t classFlags,
                const char* subCategories, const char* vendor, const char* version, const char* sdkVersion);
};

// Class identifier from four 32-bit words, each written most significant byte first.
class FUID {
public:
    FUID() = default;
    FUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4);

    uint32_t getLong1() const { return word(0); }
    uint32_t getLong2() const { return word(1); }
    uint32_t getLong3() const { return word(2); }
    uint32_t getLong4() const { return word(3); }
    void toTUID(TUID out) const;
    const uint8_t* data() const { return mBytes; }

private:
    uint32_t word(int i) const;

    uint8_t mBytes[16] = {};
};

// Creates one object and returns one of its interfaces holding one reference; may throw.
using CreateInstanceFunc = FUnknown* (*)(void* context);

class CPluginFactory {
public:
    // Starts with one reference.
    explicit CPluginFactory(const PFactoryInfo& info);
    ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // Keeps a copy of the record. False for a null record or function, or a class
    // identifier already registered.
    bool registerClass(const PClassInfo2* info, CreateInstanceFunc createFunc, void* context);

    uint32_t addRef();
    // At the last reference the factory deletes itself and clears gPluginFactory (under
    // PluginFactoryMutex).
    uint32_t release();

    // The factory's IPluginFactory interface (no reference added).
    FUnknown* unknown() { return reinterpret_cast<FUnknown*>(&mSelf); }

    int32_t countClasses() const { return static_cast<int32_t>(mClasses.size()); }

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateInstanceFunc create;
        void* context;
    };
    struct Self {
        const void* vtable;
        CPluginFactory* owner;
    };
    struct Glue;
    friend struct Glue;

    Self mSelf;
    PFactoryInfo mInfo;
    std::vector<ClassEntry> mClasses;
    std::atomic<uint32_t> mRefCount{1};
};

// The module-wide factory; set by the module's GetPluginFactory.
extern CPluginFactory* gPluginFactory;
// Guards gPluginFactory.
std::mutex& PluginFactoryMutex();

// The process-wide lock that serialises plug-in construction (created on first use;
// recursive).
WDL_Mutex& InstanceCreationMutex();
