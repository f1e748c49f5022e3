/*
 * Builds the command line of a desktop save dialog, runs it as a child process and turns its
 * output and exit status into a result. Start gives the child a pipe for its standard output, Poll
 * drains that pipe and checks for the child's end without waiting, and finish settles the state
 * once. The owner calls Poll until the state is no longer Running; destroying the object earlier
 * ends the program.
 */
#include "FileDialogProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
std::vector<std::string> extensionsOf(const FileDialogRequest& request)
{
    std::vector<std::string> list;
    std::istringstream words(request.extensions);
    for (std::string e; words >> e;) list.push_back(e);
    return list;
}

bool endsWithExtension(const std::string& name, const std::string& extension)
{
    // At least one character must stand before the dot: "a.fxp" ends in "fxp", but ".fxp" alone
    // does not. The size check also keeps the index below from wrapping around.
    if (name.size() <= extension.size() + 1 || name[name.size() - extension.size() - 1] != '.') return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - extension.size() + i])) !=
            std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

// A program's output beyond this is no file name.
constexpr size_t kMaxOutput = 64 * 1024;
}  // namespace

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // A name with a slash would reach outside the folders of PATH.
    if (!path || name.empty() || name.find('/') != std::string::npos) return {};
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry traditionally means the current folder, which is not searched here.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // Folders usually carry the execute bit too, so access alone would accept one.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string ProposedSavePath(const FileDialogRequest& request)
{
    std::string folder = request.folder;
    // A relative folder is replaced too, so the result starts with '/'.
    if (folder.empty() || folder[0] != '/') {
        const char* home = std::getenv("HOME");
        folder = home && home[0] == '/' ? home : "/";
    }
    if (folder.back() != '/') folder += '/';
    std::string name = request.name;
    const std::vector<std::string> extensions = extensionsOf(request);
    // An empty name counts as complete, which leaves the bare folder with its final slash. With
    // "fxp fxb", "Lead" becomes "Lead.fxp" and "Lead.FXB" stays.
    bool hasOne = extensions.empty() || name.empty();
    for (const std::string& e : extensions) hasOne = hasOne || endsWithExtension(name, e);
    if (!hasOne) name += "." + extensions.front();
    return folder + name;
}

std::vector<std::string> SaveDialogArguments(EDialogProgram program, const FileDialogRequest& request)
{
    const std::string title = request.title.empty() ? "Save File" : request.title;
    const std::vector<std::string> extensions = extensionsOf(request);
    std::string patterns;
    for (const std::string& e : extensions) patterns += (patterns.empty() ? "*." : " *.") + e;
    const std::string parent = request.parent ? std::to_string(request.parent) : "";
    if (program == EDialogProgram::Zenity) {
        std::vector<std::string> args = {"zenity",           "--file-selection",
                                         "--save",           "--confirm-overwrite",
                                         "--title=" + title, "--filename=" + ProposedSavePath(request)};
        if (!patterns.empty()) {
            args.push_back("--file-filter=" + patterns + " | " + patterns);
            args.push_back("--file-filter=All files | *");
        }
        if (!parent.empty()) args.push_back("--attach=" + parent);
        return args;
    }
    std::vector<std::string> args = {"kdialog", "--getsavefilename", ProposedSavePath(request)};
    // kdialog takes the filter by position, right after the start path, so it must be added before
    // the options.
    if (!patterns.empty()) args.push_back(patterns);
    args.insert(args.end(), {"--title", title});
    if (!parent.empty()) args.insert(args.end(), {"--attach", parent});
    return args;
}

std::unique_ptr<ChildDialog> ChildDialog::Start(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return nullptr;
    int fds[2];
    // Close-on-exec keeps both ends out of other programs the host starts; a stray copy of the
    // write end would hold back the end of output. The dup2 below gives the child a standard
    // output without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    std::vector<char*> argv;
    // posix_spawnp wants writable strings, and argv points into this copy, so the copy must not
    // change or go before the spawn.
    std::vector<std::string> copy = arguments;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Its warnings are not the host's to show.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, read would never report the end of output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return nullptr;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::unique_ptr<ChildDialog> child(new ChildDialog());
    child->mPid = pid;
    child->mOutput = fds[0];
    return child;
}

ChildDialog::~ChildDialog()
{
    if (mOutput >= 0) close(mOutput);
    if (mPid <= 0) return;
    int status = 0;
    // Any answer but 0 means there is nothing left to stop: the program has just been collected,
    // or it is not ours to wait for.
    if (waitpid(mPid, &status, WNOHANG) != 0) return;
    kill(mPid, SIGTERM);
    // A dialog that ignores the request to end is ended.
    for (int i = 0; i < 50; ++i) {
        // Waits up to 50 times 10 ms, about half a second, before the kill that cannot be ignored.
        // The final wait keeps a zombie from staying behind.
        if (waitpid(mPid, &status, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(mPid, SIGKILL);
    waitpid(mPid, &status, 0);
}

ChildDialog::EState ChildDialog::Poll()
{
    if (mState != EState::Running) return mState;
    bool ended = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(mOutput, buffer, sizeof buffer);
        if (n > 0) {
            // Output past the limit is still read but dropped, so that the program does not block
            // on a full pipe.
            if (mRead.size() < kMaxOutput) mRead.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) ended = true;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    int status = 0;
    const pid_t waited = waitpid(mPid, &status, WNOHANG);
    if (waited == mPid) {
        // The id may be reused once collected, so it is cleared to keep the destructor from
        // signalling a stranger.
        mPid = 0;
        return finish(true, status);
    }
    // A host that ignores SIGCHLD leaves nothing to wait for: the closed output tells.
    if (waited < 0 && errno == ECHILD && ended) {
        mPid = 0;
        return finish(false, 0);
    }
    return mState;
}

// Called once, when the program is gone. When exited is false the status is unknown and the output
// alone decides.
ChildDialog::EState ChildDialog::finish(bool exited, int status)
{
    // Anything the program wrote before it ended.
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(mOutput, buffer, sizeof buffer)) > 0)
        if (mRead.size() < kMaxOutput) mRead.append(buffer, static_cast<size_t>(n));
    close(mOutput);
    mOutput = -1;
    std::string line = mRead.substr(0, mRead.find('\n'));
    // Output that reached the limit may be cut off, so it is not taken as a path.
    const bool isPath = !line.empty() && line[0] == '/' && mRead.size() < kMaxOutput;
    // Status 1 is a cancel whatever was printed; a signal or another status is a failure. With
    // status 0, "/a" is chosen, no output is a cancel and "a" is a failure.
    if (exited && !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)))
        mState = EState::Failed;
    else if (exited && WEXITSTATUS(status) == 1)
        mState = EState::Cancelled;
    else if (isPath)
        mState = EState::Chosen;
    else
        mState = line.empty() ? EState::Cancelled : EState::Failed;
    if (mState == EState::Chosen) mPath = line;
    return mState;
}
