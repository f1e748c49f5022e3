/*
 * Keeps the plug-in's identity and its program slots, and moves state between the live parameters
 * and byte chunks. A slot's chunk is written by SerializeState and applied by UnserializeState,
 * both virtual, so a derived class that changes the layout must keep ValidateState in step with
 * them. Restoring a filled slot overwrites the live parameters without storing them first;
 * ModifyCurrentPreset has to run before that if edits are to be kept.
 */
#include "IPlugPluginBase.h"

#include <cstdio>
#include <cstring>

namespace {
std::string text(const char* s)
{
    // A std::string must not be built from a null pointer, so a null text becomes an empty one.
    return s ? s : "";
}

void copyName(char (&dest)[IPreset::kMaxNameLen + 1], const char* name)
{
    // Clearing dest would wipe the source when a slot's own name is passed back in.
    if (name == dest) return;
    std::memset(dest, 0, sizeof dest);
    if (name) std::memcpy(dest, name, strnlen(name, IPreset::kMaxNameLen));
}
}  // namespace

// The texts are copied, so the Config's strings need not outlive this object. A negative nPresets
// would turn into a huge size_t, hence the clamp to an empty list.
IPluginBase::IPluginBase(const Config& config)
    : IEditorDelegate(config.nParams)
    , mPluginName(text(config.pluginName))
    , mProductName(text(config.productName))
    , mMfrName(text(config.mfrName))
    , mBundleID(text(config.bundleID))
    , mAppGroupID(text(config.appGroupID))
    , mVersion(config.vendorVersion)
    , mUniqueID(config.uniqueID)
    , mMfrID(config.mfrID)
    , mStateChunks(config.plugDoesChunks)
    , mHasUI(config.plugHasUI)
    , mHostResize(config.plugHostResize)
    , mEditorWidth(config.plugWidth)
    , mEditorHeight(config.plugHeight)
    , mMinWidth(config.plugMinWidth)
    , mMaxWidth(config.plugMaxWidth)
    , mMinHeight(config.plugMinHeight)
    , mMaxHeight(config.plugMaxHeight)
    , mPresets(static_cast<size_t>(config.nPresets > 0 ? config.nPresets : 0))
{
}

IPluginBase::~IPluginBase() = default;

int IPluginBase::GetPluginVersion(bool decimal) const
{
    if (!decimal) return mVersion;
    const int major = (mVersion >> 16) & 0xFFFF;
    const int minor = (mVersion >> 8) & 0xFF;
    const int patch = mVersion & 0xFF;
    // 0x10A02 holds 1, 10 and 2, which gives 10000 + 1000 + 2 = 11002.
    return major * 10000 + minor * 100 + patch;
}

void IPluginBase::GetPluginVersionStr(WDL_String& str) const
{
    str.SetFormatted(64, "%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
}

int IPluginBase::unserializeQuillfernState(const IByteChunk& chunk, int startPos)
{
    // The destructor clears the flag on every way out, an exception included, and only after
    // UnserializeState has returned.
    struct Flag {
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
    } restoring(mHostRestoring);
    return UnserializeState(chunk, startPos);
}

int IPluginBase::ValidateState(const IByteChunk& chunk, int startPos) const
{
    // Eight bytes per double, counted in 64 bits so that the product cannot overflow an int. Ten
    // parameters from position 16 end at 96.
    const int64_t size = int64_t{8} * NParams();
    return IByteChunk::Fits(startPos, size, chunk.Size()) ? static_cast<int>(startPos + size) : -1;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
    bool ok = true;
    for (int i = 0; i < NParams(); ++i) {
        const double v = GetParam(i)->Value();
        // Put stands before ok, so the remaining values are still written after a failure.
        ok = chunk.Put(&v) > 0 && ok;
    }
    return ok;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
    int pos = startPos;
    for (int i = 0; i < NParams() && pos >= 0; ++i) {
        double v = 0.0;
        pos = chunk.Get(&v, pos);
        if (pos >= 0) GetParam(i)->Set(v);
    }
    // Runs after a short read too, because the parameters before the break have already been set.
    OnParamReset(kPresetRecall);
    return pos;
}

void IPluginBase::SetCurrentPresetIdx(int idx)
{
    if (idx >= 0 && idx < NPresets()) mCurrentPresetIdx = idx;
}

IPreset* IPluginBase::GetPreset(int idx)
{
    // Points into mPresets, so it is valid only as long as that vector is not resized.
    return idx >= 0 && idx < NPresets() ? &mPresets[static_cast<size_t>(idx)] : nullptr;
}

const IPreset* IPluginBase::GetPreset(int idx) const
{
    return idx >= 0 && idx < NPresets() ? &mPresets[static_cast<size_t>(idx)] : nullptr;
}

const char* IPluginBase::GetPresetName(int idx) const
{
    const IPreset* preset = GetPreset(idx);
    return preset ? preset->mName : "";
}

void IPluginBase::SetPresetName(int idx, const char* name)
{
    IPreset* preset = GetPreset(idx);
    if (preset && name) copyName(preset->mName, name);
}

bool IPluginBase::RestorePreset(int idx)
{
    IPreset* preset = GetPreset(idx);
    if (!preset) return false;
    if (preset->mInitialized) {
        // On failure the current index stays and neither hook is called.
        if (UnserializeState(preset->mChunk, 0) <= 0) return false;
    } else {
        // Counts the names that contain the words, so with two such slots the new one becomes
        // "user preset 3".
        int userPresets = 0;
        for (const IPreset& p : mPresets)
            if (std::strstr(p.mName, "user preset")) ++userPresets;
        char name[IPreset::kMaxNameLen + 1];
        std::snprintf(name, sizeof name, "%s %d", "user preset", userPresets + 1);
        preset->mInitialized = true;
        copyName(preset->mName, name);
        preset->mChunk.Clear();
        SerializeState(preset->mChunk);
    }
    mCurrentPresetIdx = idx;
    OnPresetsModified();
    OnRestoreState();
    return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
    if (!name) return false;
    for (int i = 0; i < NPresets(); ++i)
        if (std::strcmp(mPresets[static_cast<size_t>(i)].mName, name) == 0) return RestorePreset(i);
    return false;
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
    IPreset* preset = GetPreset(mCurrentPresetIdx);
    if (!preset) return;
    // Renamed first, so that the stored state carries the slot's new name.
    if (name && name[0] && std::strlen(name) <= IPreset::kMaxNameLen) copyName(preset->mName, name);
    preset->mChunk.Clear();
    SerializeState(preset->mChunk);
}

void IPluginBase::MakeDefaultPreset(const char* name, int nPresets)
{
    // Each round searches from the first slot again; the one filled before is now initialised and
    // is passed over. The work ends early when no slot is free.
    for (int n = 0; n < nPresets; ++n) {
        IPreset* preset = nullptr;
        for (IPreset& p : mPresets)
            if (!p.mInitialized) {
                preset = &p;
                break;
            }
        if (!preset) return;
        preset->mInitialized = true;
        copyName(preset->mName, name && name[0] ? name : "Empty");
        preset->mChunk.Clear();
        SerializeState(preset->mChunk);
    }
}
