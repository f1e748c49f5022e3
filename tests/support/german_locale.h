#pragma once
// A German locale (decimal comma) compiled for the test into a scratch folder, so that tests
// of locale independence run on machines that have no such locale installed. LOCPATH points
// there for the object's lifetime; set the locale after making one and restore it before the
// object goes.

#include <cstdlib>
#include <string>

#include "scratch.h"

namespace kestreltest {
class GermanLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    GermanLocale()
    {
        if (mDir.path().empty()) return;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + mDir.file(kName) + "' >/dev/null 2>&1";
        mMade = std::system(command.c_str()) == 0;
        if (mMade) mEnv.set("LOCPATH", mDir.path().string());
    }

    // False when localedef or the locale sources (Debian package locales) are missing.
    bool made() const { return mMade; }

private:
    ScratchDir mDir{"kestrel-locale"};
    EnvGuard mEnv;
    bool mMade = false;
};
}  // namespace kestreltest
