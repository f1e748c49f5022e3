#pragma once
// IPluginBase: the plug-in's identity from its Config, the preset list (program slots)
// and the state chunk hooks.

#include <string>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugEditorDelegate.h"
#include "IPlugStructs.h"

// One program slot.
struct IPreset {
    static constexpr int kMaxNameLen = 255;

    bool mInitialized = false;
    char mName[kMaxNameLen + 1] = {};
    IByteChunk mChunk;
};

class IPluginBase : public IEditorDelegate {
public:
    explicit IPluginBase(const Config& config);
    ~IPluginBase() override;

    // Identity.
    const char* GetPluginName() const { return mPluginName.c_str(); }
    const char* GetProductName() const { return mProductName.c_str(); }
    const char* GetMfrName() const { return mMfrName.c_str(); }
    // decimal: 2.4.3 as 20403 rather than 0x20403.
    int GetPluginVersion(bool decimal) const;
    // "2.4.3".
    void GetPluginVersionStr(WDL_String& str) const;
    int GetUniqueID() const { return mUniqueID; }
    int GetMfrID() const { return mMfrID; }
    const char* GetBundleID() const { return mBundleID.c_str(); }
    const char* GetAppGroupID() const { return mAppGroupID.c_str(); }
    bool DoesStateChunks() const { return mStateChunks; }
    bool HasUI() const { return mHasUI; }
    bool GetHostResizeEnabled() const { return mHostResize; }
    int GetEditorWidth() const { return mEditorWidth; }
    int GetEditorHeight() const { return mEditorHeight; }
    int GetMinWidth() const { return mMinWidth; }
    int GetMaxWidth() const { return mMaxWidth; }
    int GetMinHeight() const { return mMinHeight; }
    int GetMaxHeight() const { return mMaxHeight; }

    // State. The defaults write and read every parameter's plain value as a double.
    virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
    // Returns the position after the state, or -1 when it did not fit.
    virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
    // Where a state from startPos would end, without applying anything: the position after
    // it, or -1 when it would not read whole. The default matches UnserializeParams.
    virtual int ValidateState(const IByteChunk& chunk, int startPos) const;
    // A host's state restore: UnserializeState with the host-restore flag set around it.
    virtual int unserializeQuillfernState(const IByteChunk& chunk, int startPos);
    // True only while unserializeQuillfernState runs.
    bool IsHostRestoring() const { return mHostRestoring; }

    bool SerializeParams(IByteChunk& chunk) const;
    // Reads the plain values, then OnParamReset(kPresetRecall).
    int UnserializeParams(const IByteChunk& chunk, int startPos);

    // Preset list.
    int NPresets() const { return static_cast<int>(mPresets.size()); }
    int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
    // Moves the current index without loading anything (ignored out of range).
    void SetCurrentPresetIdx(int idx);
    // Null out of range.
    IPreset* GetPreset(int idx);
    const IPreset* GetPreset(int idx) const;
    // "" out of range.
    const char* GetPresetName(int idx) const;
    // Sets a slot's name, cut to 255 characters (ignored out of range or for null).
    void SetPresetName(int idx, const char* name);

    // Out of range: false. A slot that holds a program: its chunk goes through
    // UnserializeState; when that reads something (position > 0) the slot becomes current,
    // then OnPresetsModified and OnRestoreState. A slot that never held one becomes a
    // "user preset N" holding the current state, and current, with the same two calls.
    bool RestorePreset(int idx);
    // The first slot with that name.
    bool RestorePreset(const char* name);
    // The current slot's chunk becomes SerializeState of the current state; a non-empty name
    // shorter than 256 characters renames it. The initialised flag stays as it is.
    void ModifyCurrentPreset(const char* name = nullptr);
    // Fills the next nPresets slots that never held a program with the current state, named
    // name (or "Empty").
    void MakeDefaultPreset(const char* name = nullptr, int nPresets = 1);

    // Tells the host that the programs changed; nothing happens in the VST 3 build.
    virtual void InformHostOfPresetChange() {}
    // After RestorePreset switched programs.
    virtual void OnPresetsModified() {}

    // Program and bank files (.fxp, .fxb) and the bank chunk of the 64 slots.
    bool SavePresetAsFXP(const char* path) const;
    bool SaveBankAsFXB(const char* path) const;
    bool LoadPresetFromFXP(const char* path);
    bool LoadBankFromFXB(const char* path);
    bool SerializePresets(IByteChunk& chunk) const;
    // Reads all the slots' records and applies them only when every one reads whole; the
    // position after the last record, or -1 (nothing changed).
    int UnserializePresets(const IByteChunk& chunk, int startPos);

    // Reads a whole file from a user's path into chunk (emptied first): only a regular file
    // of at most kMaxFileBytes; false otherwise.
    static constexpr int kMaxFileBytes = 64 << 20;
    static bool ReadFileToChunk(const char* path, IByteChunk& chunk);

private:
    std::string mPluginName;
    std::string mProductName;
    std::string mMfrName;
    std::string mBundleID;
    std::string mAppGroupID;
    int mVersion = 0;
    int mUniqueID = 0;
    int mMfrID = 0;
    bool mStateChunks = false;
    bool mHasUI = false;
    bool mHostResize = false;
    int mEditorWidth = 0;
    int mEditorHeight = 0;
    int mMinWidth = 0;
    int mMaxWidth = 0;
    int mMinHeight = 0;
    int mMaxHeight = 0;

    std::vector<IPreset> mPresets;
    int mCurrentPresetIdx = 0;
    bool mHostRestoring = false;
};
