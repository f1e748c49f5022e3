#pragma once
// Shared pieces of the host tests: the loaded bundles, running instances, the checks both
// bundles' factories answer, and the probe's report.

#include <gtest/gtest.h>

#include <cstring>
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
