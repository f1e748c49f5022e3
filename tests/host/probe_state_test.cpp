// Host state through the probe bundle: the plug-in's chunk, then an int32 bypass value.

#include "host_support.h"

using namespace hosttest;

namespace {
// The values go in as parameter changes at sample offset 0 of a processed block, and the state is
// read afterwards, so it holds what processing applied. A missing state is recorded as a failure
// and returned as an empty vector.
std::vector<uint8_t> stateWithGain(double gain)
{
    auto p = runningProbe();
    vst3host::ProcessCall call;
    call.paramChanges = {{probe::kGain, 0, gain}, {probe::kMode, 0, 1.0}};
    EXPECT_EQ(p->process(call), V3_OK);
    auto bytes = p->getState();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::vector<uint8_t>{};
}
}  // namespace

TEST(ProbeState, IsThePluginChunkFollowedByTheBypassValue)
{
    const auto bytes = stateWithGain(0.3);
    ProbeState s{};
    ASSERT_TRUE(parseProbeState(bytes, s));
    EXPECT_DOUBLE_EQ(s.params[probe::kGain], 0.3);
    // The chunk holds plain values: mode went in as normalized 1.0 and is stored as 2.0, while the
    // round-trip test reads the same setting back as 1.0.
    EXPECT_DOUBLE_EQ(s.params[probe::kMode], 2.0);
    EXPECT_EQ(s.bypass, 0);
}

TEST(ProbeState, RoundTripsIntoAnotherInstanceAndDispatches)
{
    const auto bytes = stateWithGain(0.3);
    for (size_t prefix : {size_t{0}, size_t{10}}) {
        SCOPED_TRACE(prefix);
        auto q = probeModule().createPlugin();
        ASSERT_TRUE(q);
        // The count is taken before loading and compared as a difference, so dispatches made while
        // the instance was created do not matter.
        const int before = probeState(*q).report.paramChanges[probe::kGain];
        ASSERT_EQ(q->setState(bytes, prefix), V3_OK);
        EXPECT_DOUBLE_EQ(q->parameterNormalized(probe::kGain), 0.3);
        EXPECT_DOUBLE_EQ(q->parameterNormalized(probe::kMode), 1.0);
        const auto after = probeState(*q).report;
        EXPECT_EQ(after.paramChanges[probe::kGain], before + 1);
        EXPECT_DOUBLE_EQ(after.lastDispatched[probe::kGain], 0.3);
    }
}

TEST(ProbeState, MissingBypassOrDamagedChunkReportsFailure)
{
    const auto bytes = stateWithGain(0.3);
    auto q = probeModule().createPlugin();
    ASSERT_TRUE(q);

    // Without the bypass value, cut short or damaged: refused, and nothing changes.
    const int dispatched = probeState(*q).report.paramChanges[probe::kGain];
    std::vector<uint8_t> noBypass(bytes.begin(), bytes.end() - 4);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20);
    // Garbage of the full length cannot be refused for its size, so the content has to be checked.
    std::vector<uint8_t> garbage(bytes.size(), 0x5A);
    for (const auto* s : {&noBypass, &cut, &garbage}) {
        EXPECT_NE(q->setState(*s), V3_OK);
        // A fresh instance reports 0.5 for gain, so the 0.3 held in these bytes would show if part
        // of them were applied.
        EXPECT_DOUBLE_EQ(q->parameterNormalized(probe::kGain), 0.5);
    }
    EXPECT_NE(q->setState({}), V3_OK);
    EXPECT_EQ(probeState(*q).report.paramChanges[probe::kGain], dispatched);

    // A bypass value of 1 is kept and written back.
    std::vector<uint8_t> bypassed = bytes;
    // The bypass value is little-endian, so its lowest byte is the fourth from the end; setting it
    // turns 0 into 1.
    bypassed[bypassed.size() - 4] = 1;
    ASSERT_EQ(q->setState(bypassed), V3_OK);
    ProbeState s{};
    ASSERT_TRUE(parseProbeState(*q->getState(), s));
    EXPECT_EQ(s.bypass, 1);
}
