#pragma once
// Shared pieces of the host tests: the loaded bundles and the probe's report.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Vst3Host.h"
#include "probe.h"

namespace hosttest
{
// Loaded once per test program and kept until exit: module-wide state (the factory, the
// instance lock) is shared the way a host shares it.
vst3host::Module& probeModule();

struct ProbeState
{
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
  if (bytes)
  {
    EXPECT_TRUE(parseProbeState(*bytes, s));
  }
  return s;
}

// A probe instance set up at rate/maxBlock, active and processing.
inline std::unique_ptr<vst3host::Plugin> runningProbe(double rate = 44100.0, int32_t maxBlock = 256,
                                                      int32_t sampleSize = V3_SAMPLE_32)
{
  std::string error;
  auto p = probeModule().createPlugin({}, &error);
  EXPECT_TRUE(p) << error;
  if (!p) return p;
  EXPECT_EQ(p->setupProcessing(rate, maxBlock, sampleSize), V3_OK);
  EXPECT_EQ(p->setActive(true), V3_OK);
  EXPECT_EQ(p->setProcessing(true), V3_OK);
  return p;
}
} // namespace hosttest
