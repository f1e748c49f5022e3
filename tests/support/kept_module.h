#pragma once
// Bundles loaded once per test program and kept until exit: module-wide state (the
// factory, the instance lock) is shared the way a host shares it.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Vst3Host.h"

namespace kestreltest {
// The loaded module, for a function-local static:
//   static const auto module = kestreltest::loadOrAbort(BUNDLE);
// A bundle that does not load fails the test and ends the program: nothing after it could run.
inline std::unique_ptr<vst3host::Module> loadOrAbort(const char* bundle)
{
    std::string error;
    auto m = vst3host::Module::load(bundle, &error);
    if (!m) {
        ADD_FAILURE() << "cannot load " << bundle << ": " << error;
        std::abort();
    }
    return m;
}
}  // namespace kestreltest
