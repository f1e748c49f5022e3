/*
 * Lets a test install scripted dialogs and afterwards compare what was shown and opened, in order.
 * Calls are appended to two public vectors, and the fields set beforehand steer the replies.
 */
#pragma once
// A stand-in for the editor's dialogs: records every box and address and answers as scripted.

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "IPlugDialogs.h"

struct RecordingDialogs : IDialogs {
    struct Box {
        std::string text;
        std::string caption;
        EMsgBoxType type;
        bool operator==(const Box&) const = default;
    };

    // Boxes of other types get OK whatever this holds.
    EMsgBoxResult answer = kMsgBoxResultYes;  // the answer to every yes/no question
    bool throwOnFirstBox = false;
    std::vector<Box> shown;
    std::vector<std::string> opened;

    bool OpenURL(const char* url) override
    {
        opened.emplace_back(url);
        return true;
    }

protected:
    EMsgBoxResult DoShowMessageBox(const char* text, const char* caption, EMsgBoxType type) override
    {
        shown.push_back({text, caption, type});
        // The box is recorded before the throw, so shown still contains it, and later boxes are
        // answered normally.
        if (throwOnFirstBox && shown.size() == 1) throw std::runtime_error("no room for the box");
        return type == kMsgBoxYesNo ? answer : kMsgBoxResultOK;
    }
};

inline std::ostream& operator<<(std::ostream& out, const RecordingDialogs::Box& box)
{
    return out << "{\"" << box.text << "\", \"" << box.caption << "\", " << box.type << "}";
}
