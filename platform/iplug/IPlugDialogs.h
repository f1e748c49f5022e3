#pragma once
// Message boxes and the system browser: the editor's platform operations that the plug-in's
// own code calls. The editor layer installs the real ones; until then a stand-in shows
// nothing, opens nothing, and every yes/no question answers No.

#include <atomic>

enum EMsgBoxType {
    kMsgBoxOK = 0,
    kMsgBoxYesNo = 4,
};

enum EMsgBoxResult {
    kMsgBoxNoResult = 0,  // not shown, or closed without an answer
    kMsgBoxResultOK = 1,
    kMsgBoxResultCancel = 2,
    kMsgBoxResultYes = 6,
    kMsgBoxResultNo = 7,
};

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Blocks until the box is answered. A yes/no question that could not be shown or was
    // dismissed (closed, cancelled) answers No, so that "unless No" never acts unasked.
    EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type)
    {
        const EMsgBoxResult result = DoShowMessageBox(text, caption, type);
        if (type == kMsgBoxYesNo && (result == kMsgBoxNoResult || result == kMsgBoxResultCancel))
            return kMsgBoxResultNo;
        return result;
    }

    // Opens the address in the user's browser; false when it could not be handed over.
    virtual bool OpenURL(const char* url) = 0;

protected:
    virtual EMsgBoxResult DoShowMessageBox(const char* text, const char* caption, EMsgBoxType type) = 0;
};

namespace dialogs_detail {
class NoDialogs final : public IDialogs {
public:
    bool OpenURL(const char*) override { return false; }

protected:
    EMsgBoxResult DoShowMessageBox(const char*, const char*, EMsgBoxType) override { return kMsgBoxNoResult; }
};

inline std::atomic<IDialogs*>& slot()
{
    static std::atomic<IDialogs*> installed{nullptr};
    return installed;
}
}  // namespace dialogs_detail

// The process's dialogs: the ones installed, else the stand-in. Main thread only.
inline IDialogs& GetDialogs()
{
    static dialogs_detail::NoDialogs none;
    IDialogs* installed = dialogs_detail::slot().load();
    return installed ? *installed : none;
}

// Installs the dialogs (not owned; they must outlive their installation). Null restores the
// stand-in.
inline void SetDialogs(IDialogs* dialogs)
{
    dialogs_detail::slot().store(dialogs);
}
