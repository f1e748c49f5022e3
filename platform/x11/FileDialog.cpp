/*
 * Picks the way a file is asked for, and turns the portal's address back into a path. The portal
 * is tried first, and its word is final once it has answered, even with a cancel.
 */
#include "FileDialog.h"

#include <cctype>

std::string RunFileDialog(const FileDialogRequest& request, const std::function<void()>& pump)
{
    if (PortalAvailable()) {
        bool answered = false;
        std::string chosen = RunPortalFileDialog(request, pump, answered);
        // A cancel also gives an empty path, so only this flag keeps a second dialog from opening
        // after one.
        if (answered) return chosen;
    }
    // libsofd can only choose an existing file.
    return request.save ? std::string() : RunSofdFileDialog(request, pump);
}

std::string LocalPathOfFileUri(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string rest = uri.substr(scheme.size());
    // Only this machine's files: an empty host or "localhost".
    if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            const char c = static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            if (c == '\0') return {};
            path += c;
            i += 2;
        } else
            path += rest[i];
    }
    return path;
}
