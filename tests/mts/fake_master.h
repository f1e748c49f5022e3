#pragma once
// Tests: the stand-in master library built beside the tests, connected through the client's
// library seam, and its master-side controls.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

#include "mts_test_library.h"

namespace mtstest {

// One of the two builds of the stand-in library.
class FakeMaster {
public:
    explicit FakeMaster(const char* path = FAKE_MTS_LIBRARY) : mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!mHandle || !MTS_TestUseLibrary(path)) {
            ADD_FAILURE() << "cannot open " << path;
            return;
        }
        bind("FakeMTS_SetMaster", setMaster);
        bind("FakeMTS_SetTable", setTable);
        bind("FakeMTS_SetChannelTable", setChannelTable);
        bind("FakeMTS_SetFiltered", setFiltered);
        bind("FakeMTS_SetScaleName", setScaleName);
        bind("FakeMTS_ClientCount", clientCount);
        reset();
    }
    // Later clients connect to no library; the library itself stays open, as in the plug-in.
    ~FakeMaster()
    {
        if (mHandle) reset();
        MTS_TestUseLibrary(nullptr);
    }
    FakeMaster(const FakeMaster&) = delete;
    FakeMaster& operator=(const FakeMaster&) = delete;

    // No master, a 12-TET table, nothing filtered, no channel tables, no name.
    void reset()
    {
        if (!setMaster || !setTable || !setChannelTable || !setFiltered || !setScaleName) return;
        setMaster(false);
        double table[128];
        for (int note = 0; note < 128; ++note) table[note] = 440.0 * std::exp2((note - 69) / 12.0);
        setTable(table);
        for (int channel = 0; channel < 16; ++channel) setChannelTable(channel, nullptr);
        for (int note = 0; note < 128; ++note) setFiltered(note, false);
        setScaleName("");
    }

    void (*setMaster)(bool) = nullptr;
    void (*setTable)(const double*) = nullptr;
    void (*setChannelTable)(int, const double*) = nullptr;
    void (*setFiltered)(int, bool) = nullptr;
    void (*setScaleName)(const char*) = nullptr;
    int (*clientCount)() = nullptr;

private:
    template <typename Function>
    void bind(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(mHandle, name));
        if (!function) ADD_FAILURE() << "stand-in library lacks " << name;
    }

    void* mHandle;
};

}  // namespace mtstest
