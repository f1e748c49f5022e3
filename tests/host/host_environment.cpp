// Every test here runs with the user's folders in a fresh temporary folder; the bundles
// stay loaded for the whole program (host_support.h).

#include "scratch.h"

namespace {
const testing::Environment* const gScratchHome =
    testing::AddGlobalTestEnvironment(new kestreltest::ScratchHomeEnvironment("kestrel-host"));
}  // namespace
