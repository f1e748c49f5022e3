// The browser hand-over: only web addresses, each as one argument of xdg-open, no shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Browser.h"

namespace {
namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH that writes its argument count and arguments.
struct FakeXdgOpen {
    fs::path dir;
    fs::path log;
    std::string savedPath;

    FakeXdgOpen()
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kestrel-browser-XXXXXX";
        dir = mkdtemp(tmpl);
        log = dir / "args.txt";
        const fs::path script = dir / "xdg-open";
        // The script writes to a .part file and renames it, so the log appears only once complete
        // and its existence can serve as the signal. The temporary stream closes at the end of the
        // statement, before anything can run the script.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << log.string() << ".part\"\nmv \""
                              << log.string() << ".part\" \"" << log.string() << "\"\n";
        chmod(script.c_str(), 0755);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
    }
    ~FakeXdgOpen()
    {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(dir);
    }
    // The lines written, once the script has run (bounded wait).
    std::string waitForArgs()
    {
        // At most 400 waits of 5 ms, about two seconds; if the script never ran, the result is an
        // empty string and the comparison fails instead of hanging.
        for (int i = 0; i < 400 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
}  // namespace

TEST(Browser, WebAddressesOnly)
{
    struct Case {
        const char* url;
        bool web;
    };
    // The accepted cases show that the scheme ignores case and that shell characters are allowed;
    // the rejected ones cover a missing host, other schemes, a leading dash, a space, a newline,
    // and empty or null input.
    const Case cases[] = {
        {"https://www.example.com/music/", true},
        {"HTTP://example.com", true},
        {"http://example.com/a?b=1&c=$(reboot);d", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"-https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--help", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.web) << (c.url ? c.url : "(null)");
}

TEST(Browser, TheAddressIsOneArgumentUntouchedByAnyShell)
{
    FakeXdgOpen fake;
    // A shell would expand or split on several of these characters; there is no space, as
    // IsWebAddress would refuse it.
    const char* url = "https://example.com/a?b=1&c=$(touch${IFS}/tmp/x);d='e'|f";
    ASSERT_TRUE(OpenWebAddress(url));
    // The first line is the argument count, so an address split in two would show up as 2.
    EXPECT_EQ(fake.waitForArgs(), std::string("1\n") + url + "\n");
}

TEST(Browser, OtherAddressesStartNothing)
{
    FakeXdgOpen fake;
    EXPECT_FALSE(OpenWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(OpenWebAddress("-h"));
    // A script started by mistake would run on its own, so it gets time to write its log before
    // the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(fake.log));
}
