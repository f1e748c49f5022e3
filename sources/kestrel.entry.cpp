// The module's face towards the host: the factory with the one instrument class.

#include <mutex>

#include "IPlugVST3.h"
#include "Vst3Factory.h"
#include "kestrel.h"
#include "kestrelversion.h"

#ifndef KESTREL_VENDOR_URL
#define KESTREL_VENDOR_URL "https://www.quillfern-music.com/"
#endif
#ifndef KESTREL_VENDOR_EMAIL
#define KESTREL_VENDOR_EMAIL "info@quillfern-music.com"
#endif

namespace {
FUnknown* createInstance(void* context)
{
    (void)context;
    IPlugVST3* plug = MakePlug(InstanceInfo{});
    // MakePlug returns null when construction fails, and that is passed on as a null instance.
    return plug ? reinterpret_cast<FUnknown*>(plug->GetAudioProcessorInterface()) : nullptr;
}

constexpr uint32_t fourCC(const char (&code)[5])
{
    // The first letter goes into the highest byte: "Qlfn" gives 0x516C666E. Going through unsigned
    // char keeps a negative char from spreading its sign into the other bytes.
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}
}  // namespace

extern "C" IPLUG_VST3_EXPORT FUnknown* GetPluginFactory()
{
    // No exception may cross the C interface to the host, so a failure becomes null.
    try {
        std::lock_guard<std::mutex> lock(PluginFactoryMutex());
        // The module has one factory: a later call adds a reference and returns the same object.
        if (gPluginFactory) {
            gPluginFactory->addRef();
            return gPluginFactory->unknown();
        }

        static const PFactoryInfo factoryInfo("Quillfern Music", KESTREL_VENDOR_URL, KESTREL_VENDOR_EMAIL,
                                              kFactoryFlagUnicode);
        CPluginFactory* factory = new CPluginFactory(factoryInfo);

        // Hosts find the plug-in in saved projects by this ID, so it must stay the same between
        // releases.
        static const FUID classID(0xF2AEE70D, 0x00DE4F4E, fourCC("Qlfn"), fourCC("kstl"));
        static const PClassInfo2 classInfo = [] {
            TUID cid;
            classID.toTUID(cid);
            return PClassInfo2(cid, kManyInstances, kVstAudioEffectClass, "Kestrel", kSimpleModeSupported,
                               "Instrument|Synth", "", kKestrelVersion, "VST 3.7.3");
        }();
        factory->registerClass(&classInfo, createInstance, nullptr);
        // Published only after the class is registered, so an exception before this leaves the
        // pointer null and a later call starts again.
        gPluginFactory = factory;
        return factory->unknown();
    } catch (...) {
        return nullptr;
    }
}
