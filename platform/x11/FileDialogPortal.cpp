// The desktop portal's FileChooser (org.freedesktop.portal.FileChooser) over the session bus:
// OpenFile or SaveFile, then the answer as the Response signal of the request object.
#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sstream>
#include <vector>

#include "FileDialog.h"

namespace {
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The session bus where one runs: the address given, else the user's bus socket. Never one
// that libdbus would autolaunch (a new bus daemon started from inside the host).
DBusConnection* openSessionBus(DBusError* err)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A private connection is shared with no other libdbus user in the process, so Bus may close
    // it; a shared one must not be closed by its users.
    if (address && *address) return dbus_bus_get_private(DBUS_BUS_SESSION, err);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return nullptr;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    // Characters with a meaning in a D-Bus address, such as a comma in the folder's name, would
    // otherwise break the address apart. The escaped copy belongs to libdbus and goes back through
    // dbus_free.
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) return nullptr;
    DBusConnection* conn = dbus_connection_open_private((std::string("unix:path=") + escaped).c_str(), err);
    dbus_free(escaped);
    // A connection opened by address has not yet introduced itself to the bus, which
    // dbus_bus_get_private does by itself. Without this step it would have no unique name, and the
    // request path is built from that name.
    if (conn && !dbus_bus_register(conn, err)) {
        dbus_connection_close(conn);
        dbus_connection_unref(conn);
        conn = nullptr;
    }
    return conn;
}

// Owns one private session bus connection for the length of a scope. The connection is null when
// no bus was reached, so callers check get() before using it; the error's text is dropped.
class Bus {
public:
    Bus()
    {
        DBusError err;
        dbus_error_init(&err);
        mConn = openSessionBus(&err);
        dbus_error_free(&err);
        // Connections from dbus_bus_get_private end the whole process when the bus goes away,
        // which here would take the host down with it.
        if (mConn) dbus_connection_set_exit_on_disconnect(mConn, FALSE);
    }
    ~Bus()
    {
        if (!mConn) return;
        // libdbus wants a private connection closed before its last reference is dropped.
        dbus_connection_close(mConn);
        dbus_connection_unref(mConn);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    DBusConnection* get() const { return mConn; }

private:
    DBusConnection* mConn = nullptr;
};

void addString(DBusMessageIter* it, const char* s)
{
    // The append call takes the address of the value, and for a string the value is the pointer
    // itself, hence &s.
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

// One a{sv} entry whose value is a string.
void addStringOption(DBusMessageIter* dict, const char* key, const char* value)
{
    DBusMessageIter entry, variant;
    // Entries and structs are opened with a null signature, since their contents define it, while
    // a variant must name its content's type. Containers are closed innermost first, or the
    // message is malformed.
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    addString(&entry, key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    addString(&variant, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// A folder as the portal wants it: bytes with the terminating zero.
void addBytesOption(DBusMessageIter* dict, const char* key, const std::string& value)
{
    DBusMessageIter entry, variant, array;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    addString(&entry, key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array);
    // The loop runs one step past the last character to add the zero: "/a" is sent as the three
    // bytes 47, 97, 0.
    for (size_t i = 0; i <= value.size(); ++i) {
        const unsigned char b = i < value.size() ? static_cast<unsigned char>(value[i]) : 0;
        dbus_message_iter_append_basic(&array, DBUS_TYPE_BYTE, &b);
    }
    dbus_message_iter_close_container(&variant, &array);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// filters: a(sa(us)), one filter of glob patterns for the extensions.
void addFilterOption(DBusMessageIter* dict, const std::vector<std::string>& extensions)
{
    DBusMessageIter entry, variant, filters, filter, patterns, pattern;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    addString(&entry, "filters");
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
    dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &filter);
    // The label is what the user reads in the filter list: "fxp" and "fxb" give "*.fxp, *.fxb".
    std::string label;
    for (const std::string& e : extensions) label += (label.empty() ? "*." : ", *.") + e;
    addString(&filter, label.c_str());
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    for (const std::string& e : extensions) {
        dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
        // In each (us) pair the number tells how to read the string: 0 for a glob pattern, 1 for a
        // MIME type.
        const dbus_uint32_t glob = 0;
        dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &glob);
        const std::string p = "*." + e;
        addString(&pattern, p.c_str());
        dbus_message_iter_close_container(&patterns, &pattern);
    }
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(&filters, &filter);
    dbus_message_iter_close_container(&variant, &filters);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The first address of the "uris" result of a Response signal; response 0 means confirmed.
bool readResponse(DBusMessage* msg, std::string& uri)
{
    DBusMessageIter it;
    if (!dbus_message_iter_init(msg, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return false;
    dbus_uint32_t response = 1;
    dbus_message_iter_get_basic(&it, &response);
    if (response != 0 || !dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return true;
    DBusMessageIter dict;
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        // Other results are skipped; the short circuit moves entry on from the key to its value
        // only for "uris".
        if (!key || std::string(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &uris);
        // An empty array has no string here, so uri stays as it was.
        if (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&uris, &s);
            if (s) uri = s;
        }
    }
    return true;
}
}  // namespace

// Asks on a short-lived connection of its own whether the portal's name has an owner right now.
// The question does not start a portal, and a failed call counts as no portal.
bool PortalAvailable()
{
    Bus bus;
    if (!bus.get()) return false;
    DBusError err;
    dbus_error_init(&err);
    const bool owned = dbus_bus_name_has_owner(bus.get(), kPortal, &err);
    dbus_error_free(&err);
    return owned;
}

// Subscribes to the answer, sends the request, then waits while running pump. Every return before
// the waiting loop leaves answered false, which sends RunFileDialog on to its fallback.
std::string RunPortalFileDialog(const FileDialogRequest& request, const std::function<void()>& pump, bool& answered)
{
    answered = false;
    Bus bus;
    DBusConnection* conn = bus.get();
    if (!conn) return {};

    // The process id and a count that rises with each call keep the tokens of successive dialogs
    // apart: process 4242 ends its first in "4242_1" and its second in "4242_2".
    static std::atomic<int> counter{0};
    char token[64];
    std::snprintf(token, sizeof token, "kestrel%d_%d", static_cast<int>(getpid()), ++counter);
    // The request object's path follows from our bus name and the token; listen before asking.
    std::string sender = dbus_bus_get_unique_name(conn) ? dbus_bus_get_unique_name(conn) + 1 : "";
    // The leading colon is already skipped, and dots are not allowed in an object path: ":1.42"
    // becomes "1_42".
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string requestPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    const std::string rule =
        std::string("type='signal',interface='") + kRequest + "',member='Response',path='" + requestPath + "'";
    DBusError err;
    dbus_error_init(&err);
    // With an error to fill in, this call waits for the bus to confirm the rule, so it is in force
    // before the request goes out and a quick answer is not missed.
    dbus_bus_add_match(conn, rule.c_str(), &err);
    if (dbus_error_is_set(&err)) {
        dbus_error_free(&err);
        return {};
    }

    DBusMessage* call =
        dbus_message_new_method_call(kPortal, kPortalPath, kChooser, request.save ? "SaveFile" : "OpenFile");
    if (!call) return {};
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(call, &args);
    char parent[64] = "";
    // The portal expects the window's id in hexadecimal after "x11:"; an empty string means the
    // dialog has no parent.
    if (request.parent) std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(request.parent));
    addString(&args, parent);
    const std::string title = !request.title.empty() ? request.title : request.save ? "Save File" : "Open File";
    addString(&args, title.c_str());
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The portal builds the request object's path from this token, which is what makes requestPath
    // predictable.
    addStringOption(&dict, "handle_token", token);
    std::vector<std::string> extensions;
    std::istringstream words(request.extensions);
    for (std::string e; words >> e;) extensions.push_back(e);
    if (!extensions.empty()) addFilterOption(&dict, extensions);
    if (!request.folder.empty()) addBytesOption(&dict, "current_folder", request.folder);
    // A proposed name is an option of SaveFile only.
    if (request.save && !request.name.empty()) addStringOption(&dict, "current_name", request.name.c_str());
    dbus_message_iter_close_container(&args, &dict);

    // The five seconds limit only the reply that hands over the request object, not the time the
    // user takes. Signals that arrive during the wait stay queued for the loop below.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, 5000, &err);
    dbus_message_unref(call);
    if (!reply) {
        dbus_error_free(&err);
        return {};
    }
    const char* handle = nullptr;
    // The handle points into the reply's memory, so it is compared and copied into requestPath
    // before the reply is released.
    if (dbus_message_get_args(reply, &err, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) && handle &&
        requestPath != handle) {
        // Older portals choose the path themselves.
        requestPath = handle;
        dbus_bus_add_match(
            conn,
            (std::string("type='signal',interface='") + kRequest + "',member='Response',path='" + requestPath + "'")
                .c_str(),
            nullptr);
    }
    dbus_error_free(&err);
    dbus_message_unref(reply);

    std::string uri;
    // Waits at most 20 ms for traffic, which sets the pace of pump while the bus is quiet. It
    // returns false once the connection is lost, so the loop ends with answered still false.
    while (!answered && dbus_connection_read_write(conn, 20)) {
        while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
            // The bus also delivers messages of its own, such as NameAcquired, so the interface,
            // the member and the path must all match. A malformed answer leaves answered false and
            // the wait goes on.
            if (dbus_message_is_signal(msg, kRequest, "Response") && dbus_message_get_path(msg) &&
                requestPath == dbus_message_get_path(msg))
                answered = readResponse(msg, uri);
            dbus_message_unref(msg);
        }
        if (pump) pump();
    }
    return LocalPathOfFileUri(uri);
}
