#pragma once
// Shared pieces of the host tests: the loaded bundles, running instances, the checks both
// bundles' factories answer, and the probe's report.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Vst3Host.h"
#include "kept_module.h"
#include "probe.h"

namespace hosttest {
inline vst3host::Module& probeModule()
{
    static const auto module = kestreltest::loadOrAbort(KESTREL_PROBE_BUNDLE);
    return *module;
}

#ifdef KESTREL_BUNDLE
inline vst3host::Module& kestrelModule()
{
    static const auto module = kestreltest::loadOrAbort(KESTREL_BUNDLE);
    return *module;
}
#endif

// An instance of the module's class set up at rate/maxBlock, active and processing.
inline std::unique_ptr<vst3host::Plugin> running(vst3host::Module& module, double rate, int32_t maxBlock,
                                                 int32_t sampleSize = V3_SAMPLE_32)
{
    std::string error;
    auto p = module.createPlugin({}, &error);
    EXPECT_TRUE(p) << error;
    if (!p) return p;
    EXPECT_EQ(p->setupProcessing(rate, maxBlock, sampleSize), V3_OK);
    EXPECT_EQ(p->setActive(true), V3_OK);
    EXPECT_EQ(p->setProcessing(true), V3_OK);
    return p;
}

// What a module's factory must say of itself and its one instrument class.
struct ExpectedClass {
    const char* vendor;
    vst3host::ClassId cid;
    const char* name;
    const char* version;
};

inline void expectOneInstrumentClass(vst3host::Module& m, const ExpectedClass& expected)
{
    const auto info = m.factoryInfo();
    EXPECT_EQ(info.vendor, expected.vendor);
    EXPECT_EQ(info.flags, 16);
    const auto classes = m.classes();
    ASSERT_EQ(classes.size(), 1u);
    const auto& c = classes[0];
    EXPECT_EQ(c.cid, expected.cid);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.name, expected.name);
    ASSERT_TRUE(c.hasInfo2);
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_EQ(c.subCategories, "Instrument|Synth");
    EXPECT_EQ(c.vendor, "") << "the vendor is in the factory information only";
    EXPECT_EQ(c.version, expected.version);
    EXPECT_EQ(c.sdkVersion, "VST 3.7.3");
}

// A second GetPluginFactory returns the same factory with a reference added, and
// registers nothing again.
inline void expectSecondFactoryCallAddsAReference(vst3host::Module& m)
{
    v3_funknown** again = m.callGetPluginFactory();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(m.factory()));
    // The module holds one reference, this call added one: a further ref makes three.
    EXPECT_EQ(v3_cpp_obj_ref(again), 3u);
    EXPECT_EQ(v3_cpp_obj_unref(again), 2u);
    EXPECT_EQ(v3_cpp_obj_unref(again), 1u);
    EXPECT_EQ(m.classCount(), 1);
}

// The MIDI mapping hands out only ids the edit controller exports: channel 1's controllers
// 0..127, channel pressure (128) and pitch bend (129) follow the `visible` parameters as hidden
// ones that carry the controller's value exactly; every other channel maps nothing.
inline void expectMappedIdsAreHiddenParameters(const vst3host::Plugin& p, int visible)
{
    constexpr int kControllers = 130;
    ASSERT_EQ(p.parameterCount(), visible + kControllers);
    std::map<uint32_t, vst3host::ParamInfo> byId;
    for (const auto& info : p.parameterInfos()) byId[info.id] = info;
    ASSERT_EQ(byId.size(), static_cast<size_t>(visible + kControllers)) << "ids are unique";
    for (int i = 0; i < visible; ++i) {
        EXPECT_FALSE(byId[static_cast<uint32_t>(i)].flags & V3_PARAM_IS_HIDDEN) << i;
    }
    for (int16_t cc = 0; cc < kControllers; ++cc) {
        SCOPED_TRACE(testing::Message() << "controller " << cc);
        const auto id = p.midiControllerAssignment(0, 0, cc);
        ASSERT_TRUE(id);
        ASSERT_TRUE(byId.count(*id)) << "the mapped id " << *id << " is no exported parameter";
        const vst3host::ParamInfo& info = byId[*id];
        EXPECT_EQ(info.flags, V3_PARAM_IS_HIDDEN);
        const int max = cc == 129 ? 16383 : 127;
        EXPECT_EQ(info.title, cc == 129   ? std::string("Pitch Bend")
                              : cc == 128 ? std::string("Channel Pressure")
                                          : "MIDI CC " + std::to_string(cc));
        EXPECT_EQ(info.stepCount, max);
        EXPECT_DOUBLE_EQ(info.defaultNormalized, cc == 129 ? 8192.0 / 16383 : 0.0);
        for (int value : {0, 1, max / 2 + 1, max}) {
            const double normalized = static_cast<double>(value) / max;
            EXPECT_EQ(p.normalizedToPlain(*id, normalized), value);
            EXPECT_DOUBLE_EQ(p.plainToNormalized(*id, value), normalized);
            EXPECT_EQ(p.stringForValue(*id, normalized), std::optional<std::string>(std::to_string(value)));
            EXPECT_EQ(p.valueForString(*id, std::to_string(value)), std::optional<double>(normalized));
        }
        EXPECT_FALSE(p.valueForString(*id, std::to_string(max + 1)));
        EXPECT_FALSE(p.valueForString(*id, "x"));
        for (int16_t channel = 1; channel < 16; ++channel) {
            EXPECT_FALSE(p.midiControllerAssignment(0, channel, cc)) << "channel " << channel + 1;
        }
    }
    EXPECT_FALSE(p.parameterInfo(visible + kControllers));
}

struct ProbeState {
    double params[probe::kNumParams];
    probe::Report report;
    int32_t bypass;
};

inline bool parseProbeState(const std::vector<uint8_t>& bytes, ProbeState& out)
{
    const size_t need = 4 + sizeof out.params + sizeof out.report + 4;
    if (bytes.size() != need) return false;
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data(), 4);
    if (magic != probe::kMagic) return false;
    std::memcpy(out.params, bytes.data() + 4, sizeof out.params);
    std::memcpy(&out.report, bytes.data() + 4 + sizeof out.params, sizeof out.report);
    std::memcpy(&out.bypass, bytes.data() + 4 + sizeof out.params + sizeof out.report, 4);
    return true;
}

inline ProbeState probeState(const vst3host::Plugin& plugin)
{
    ProbeState s{};
    auto bytes = plugin.getState();
    EXPECT_TRUE(bytes.has_value());
    if (bytes) {
        EXPECT_TRUE(parseProbeState(*bytes, s));
    }
    return s;
}

// A probe instance set up at rate/maxBlock, active and processing.
inline std::unique_ptr<vst3host::Plugin> runningProbe(double rate = 44100.0, int32_t maxBlock = 256,
                                                      int32_t sampleSize = V3_SAMPLE_32)
{
    return running(probeModule(), rate, maxBlock, sampleSize);
}
}  // namespace hosttest
