#pragma once
// The save dialog of a desktop program, zenity or kdialog, run as a child process: started
// with posix_spawnp (every argument its own, no shell), watched without blocking, and its
// choice read from its standard output.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "FileDialog.h"

enum class EDialogProgram { Zenity, Kdialog };

// The program's path found on PATH; empty when it is not installed.
std::string FindOnPath(const std::string& name);

// The file a save dialog proposes: the name in the start folder (else the home folder), with
// the first extension added when the name ends in none of them.
std::string ProposedSavePath(const FileDialogRequest& request);

// The whole command line, the program's name first.
std::vector<std::string> SaveDialogArguments(EDialogProgram program, const FileDialogRequest& request);

class ChildDialog {
public:
    enum class EState { Running, Chosen, Cancelled, Failed };

    // Null when the program could not be started.
    static std::unique_ptr<ChildDialog> Start(const std::vector<std::string>& arguments);
    // Ends the program when it still runs.
    ~ChildDialog();
    ChildDialog(const ChildDialog&) = delete;
    ChildDialog& operator=(const ChildDialog&) = delete;

    // Reads what it wrote so far, without waiting; Chosen only with an absolute path, Failed
    // when it ended otherwise than by a choice or a cancel.
    EState Poll();
    // The chosen file's path (Chosen).
    const std::string& GetPath() const { return mPath; }
    pid_t Pid() const { return mPid; }

private:
    ChildDialog() = default;
    EState finish(bool exited, int status);

    pid_t mPid = 0;
    int mOutput = -1;
    std::string mRead;
    std::string mPath;
    EState mState = EState::Running;
};
