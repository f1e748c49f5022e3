// kestrel-render stopped before it ends: by a signal mid-render, or by the file-size limit.
// Neither leaves the temporary WAV, a WAV or the tool's scratch home behind.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tool with its output in log, TMPDIR (where it makes its scratch home) in tmp, the stop
// signals at their default actions and, when given, a file-size limit.
pid_t startTool(const std::vector<std::string>& args, const fs::path& log, const fs::path& tmp,
                std::optional<rlim_t> fileSizeLimit = std::nullopt)
{
    std::vector<std::string> all{KESTREL_RENDER_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Everything the child needs is made here: between fork and exec it only calls the system.
    std::vector<std::string> env{"TMPDIR=" + tmp.string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(s, SIG_DFL);
    if (fileSizeLimit) {
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = *fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The wait status, or nothing when the tool is still running after the limit (it is killed).
std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

using kestreltest::fileContents;
using kestreltest::folderEntries;

class RenderStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        fs::create_directories(out);
        fs::create_directories(tmp);
    }

    kestreltest::ScratchDir dir{"render-stop"};
    const fs::path out = dir.path() / "out", tmp = dir.path() / "tmp", log = dir.path() / "log";
};
}  // namespace

TEST_F(RenderStop, AStopSignalMidRenderRemovesTheTemporaryWavAndEndsByTheSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // An hour of audio: far longer than the test waits.
        const pid_t pid =
            startTool({"--rate", "8000", "--tail", "3600", KESTREL_DEMO_MID, (out / "out.wav").string()}, log, tmp);
        ASSERT_GT(pid, 0);
        // Held still once the temporary WAV holds audio, so that the signal meets the render.
        bool rendering = false;
        for (const auto end = std::chrono::steady_clock::now() + 60s; !rendering;) {
            for (const auto& entry : fs::directory_iterator(out)) {
                std::error_code ignored;
                rendering = rendering || fs::file_size(entry.path(), ignored) > 65536;
            }
            if (!rendering && std::chrono::steady_clock::now() > end) break;
            if (!rendering) std::this_thread::sleep_for(1ms);
        }
        ::kill(pid, SIGSTOP);
        EXPECT_TRUE(rendering) << "no temporary WAV grew within 60 s: " << fileContents(log);
        EXPECT_EQ(folderEntries(out).size(), 1u);
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);

        const std::optional<int> status = waitFor(pid, 60s);
        ASSERT_TRUE(status) << "still running 60 s after the signal";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal)
            << "status " << *status << ": " << fileContents(log);
        EXPECT_EQ(folderEntries(out), std::vector<std::string>{}) << "no WAV, no temporary WAV";
        EXPECT_EQ(folderEntries(tmp), std::vector<std::string>{}) << "the scratch home is removed";
    }
}

TEST_F(RenderStop, TheFileSizeLimitIsAWriteError)
{
    // Thirty seconds of audio: 11 MB, beyond a limit of 1 MiB.
    const pid_t pid = startTool({"--tail", "30", KESTREL_DEMO_MID, (out / "out.wav").string()}, log, tmp, 1 << 20);
    ASSERT_GT(pid, 0);
    const std::optional<int> status = waitFor(pid, 120s);
    ASSERT_TRUE(status) << "still running after 120 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << ": " << fileContents(log);
    const std::string said = fileContents(log);
    EXPECT_NE(said.find("cannot write " + (out / "out.wav").string() + ": "), std::string::npos) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_EQ(folderEntries(out), std::vector<std::string>{});
    EXPECT_EQ(folderEntries(tmp), std::vector<std::string>{});
}
