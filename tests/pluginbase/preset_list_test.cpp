// The plug-in base's preset list, state hooks and parameter traffic, without a host.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPlugAPIBase.h"

namespace {
// Drives the plug-in base directly and checks its presets, its state chunks and the calls it makes
// to its hooks. Plug is built from config() with two parameters and four preset slots, and its
// overrides log what the base sends to the host, the editor and the plug-in itself. The tests
// change parameters or presets and then compare those logs with the stored values. Each test
// builds its own Plug, so no log carries over.
Config config(int nParams = 2, int nPresets = 4)
{
    Config c;
    c.nParams = nParams;
    c.nPresets = nPresets;
    c.pluginName = "Base";
    c.vendorVersion = 0x20403;
    return c;
}

class Plug : public IPlugAPIBase {
public:
    Plug() : IPlugAPIBase(config())
    {
        GetParam(0)->InitDouble("A", 0.5, 0.0, 1.0, 0.01);
        GetParam(1)->InitInt("B", 3, 0, 10);
    }
    void OnParamChange(int idx) override { dispatched.push_back(idx); }
    void InformHostOfParamChange(int idx, double value) override { told.emplace_back(idx, value); }
    // The value must arrive normalized, whichever test triggers the call.
    void SendParameterValueFromDelegate(int idx, double value, bool normalized) override
    {
        EXPECT_TRUE(normalized);
        toEditor.emplace_back(idx, value);
    }
    void OnPresetsModified() override { ++presetsModified; }
    int UnserializeState(const IByteChunk& chunk, int pos) override
    {
        // Overwritten by each call, so it tells only whether the latest restore ran with the host
        // flag set.
        sawHostRestore = IsHostRestoring();
        return IPlugAPIBase::UnserializeState(chunk, pos);
    }

    std::vector<int> dispatched;
    std::vector<std::pair<int, double>> told;
    std::vector<std::pair<int, double>> toEditor;
    int presetsModified = 0;
    bool sawHostRestore = false;
};
}  // namespace

TEST(PluginBase, IdentityAndSlotsComeFromTheConfig)
{
    Plug p;
    EXPECT_EQ(p.NParams(), 2);
    EXPECT_EQ(p.GetParam(2), nullptr);
    EXPECT_EQ(p.GetParam(-1), nullptr);
    EXPECT_EQ(p.NPresets(), 4);
    EXPECT_EQ(p.GetCurrentPresetIdx(), 0);
    EXPECT_STREQ(p.GetPresetName(0), "");
    EXPECT_STREQ(p.GetPresetName(4), "");
    EXPECT_STREQ(p.GetPluginName(), "Base");
    // The version 0x20403 holds 2, 4 and 3 in separate bytes; the decimal form is 2 * 10000 + 4 *
    // 100 + 3.
    EXPECT_EQ(p.GetPluginVersion(true), 20403);
    WDL_String v;
    p.GetPluginVersionStr(v);
    EXPECT_STREQ(v.Get(), "2.4.3");
}

TEST(PluginBase, SetParameterValueStoresTellsTheHostAndDispatches)
{
    Plug p;
    // On the range 0 to 10, 0.46 means 4.6, which the integer parameter rounds to 5, or 0.5
    // normalized.
    p.SetParameterValue(1, 0.46);
    EXPECT_EQ(p.GetParam(1)->Value(), 5.0);
    ASSERT_EQ(p.told.size(), 1u);
    EXPECT_EQ(p.told[0].first, 1);
    EXPECT_DOUBLE_EQ(p.told[0].second, 0.5) << "the host hears the stepped value";
    EXPECT_EQ(p.dispatched, std::vector<int>{1});
    p.SetParameterValue(7, 0.5);
    EXPECT_EQ(p.dispatched.size(), 1u);
}

TEST(PluginBase, RestorePresetOfAnEmptySlotMakesAUserPreset)
{
    Plug p;
    ASSERT_TRUE(p.RestorePreset(2));
    EXPECT_EQ(p.GetCurrentPresetIdx(), 2);
    // The number counts the user presets made so far, not the slot: slot 2 gets 1 and slot 3 gets
    // 2.
    EXPECT_STREQ(p.GetPresetName(2), "user preset 1");
    EXPECT_TRUE(p.GetPreset(2)->mInitialized);
    // Two parameters take 16 bytes of state.
    EXPECT_EQ(p.GetPreset(2)->mChunk.Size(), 16);
    EXPECT_EQ(p.presetsModified, 1);
    EXPECT_EQ(p.toEditor.size(), 2u);
    ASSERT_TRUE(p.RestorePreset(3));
    EXPECT_STREQ(p.GetPresetName(3), "user preset 2");
    EXPECT_FALSE(p.RestorePreset(4));
    EXPECT_FALSE(p.RestorePreset(-1));
    EXPECT_EQ(p.GetCurrentPresetIdx(), 3);
}

TEST(PluginBase, ModifyAndRestoreRoundTripTheCurrentState)
{
    Plug p;
    // Marks the slot as filled, so the later restore reads its chunk instead of making a user
    // preset.
    p.GetPreset(1)->mInitialized = true;
    p.SetCurrentPresetIdx(1);
    p.GetParam(0)->Set(0.25);
    p.ModifyCurrentPreset("Bright");
    EXPECT_STREQ(p.GetPresetName(1), "Bright");
    p.ModifyCurrentPreset(std::string(256, 'x').c_str());
    EXPECT_STREQ(p.GetPresetName(1), "Bright") << "names of 256 characters or more are refused";

    // Moves the value away from the stored 0.25 and empties the log, so what follows can only come
    // from the restore.
    p.GetParam(0)->Set(0.75);
    p.dispatched.clear();
    p.SetCurrentPresetIdx(0);
    ASSERT_TRUE(p.RestorePreset(1));
    EXPECT_EQ(p.GetParam(0)->Value(), 0.25);
    EXPECT_EQ(p.dispatched, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.GetCurrentPresetIdx(), 1);

    // A slot whose chunk reads nothing changes nothing.
    p.GetPreset(0)->mInitialized = true;
    p.GetPreset(0)->mChunk.Clear();
    EXPECT_FALSE(p.RestorePreset(0));
    EXPECT_EQ(p.GetCurrentPresetIdx(), 1);

    // Unlike ModifyCurrentPreset(), which refuses a long name, this cuts it to 255 characters.
    p.SetPresetName(2, std::string(300, 'n').c_str());
    EXPECT_EQ(std::strlen(p.GetPresetName(2)), 255u);
}

TEST(PluginBase, HostRestoreFlagIsSetOnlyAroundTheHostsRestore)
{
    Plug p;
    IByteChunk chunk;
    ASSERT_TRUE(p.SerializeState(chunk));
    EXPECT_EQ(p.unserializeQuillfernState(chunk, 0), 16);
    EXPECT_TRUE(p.sawHostRestore);
    EXPECT_FALSE(p.IsHostRestoring());
    // A direct call reads the same state but leaves the flag off.
    EXPECT_EQ(p.UnserializeState(chunk, 0), 16);
    EXPECT_FALSE(p.sawHostRestore);
    // Only 7 of the 16 bytes remain from position 9, too few for the state.
    EXPECT_EQ(p.UnserializeState(chunk, 9), -1);
}

TEST(PluginBase, MakeDefaultPresetFillsEmptySlots)
{
    Plug p;
    p.MakeDefaultPreset(nullptr, 2);
    EXPECT_STREQ(p.GetPresetName(0), "Empty");
    EXPECT_STREQ(p.GetPresetName(1), "Empty");
    EXPECT_FALSE(p.GetPreset(2)->mInitialized);
    // Asks for five slots when two are still empty; filling stops at the end of the list.
    p.MakeDefaultPreset("Init", 5);
    EXPECT_STREQ(p.GetPresetName(3), "Init");
}
