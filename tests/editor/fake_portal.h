/*
 * Starts a private dbus-daemon as a child process, reads the address it prints, and runs a thread
 * that takes the portal's bus name there and answers calls until destruction. For a SaveFile call
 * the thread first replies with a request handle, then runs the test's step, then sends the
 * Response signal from that handle. The test's thread and the serving thread share only atomics
 * and members set before the thread starts. Check ok() after construction, since a failed start is
 * reported nowhere else.
 */
#pragma once
// A desktop portal of the test's own: a session bus (dbus-daemon) and, on a thread, a
// FileChooser whose SaveFile answers with the file given, after a step of the test's that runs
// while the dialog is "up".

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestreltest {
class FakePortal {
public:
    // Waits up to 1000 x 10 ms, about 10 s, for the name to be taken; serve() sets mStop when it
    // gives up, which ends the wait early. whileUp later runs on the serving thread, so what it
    // captures must outlive this object.
    FakePortal(std::string uri, std::function<void()> whileUp) : mUri(std::move(uri)), mWhileUp(std::move(whileUp))
    {
        if (!startBus()) return;
        mThread = std::thread([this] { serve(); });
        for (int i = 0; i < 1000 && !mReady && !mStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~FakePortal()
    {
        // The thread is joined before the bus is ended, so its connection closes against a live
        // daemon. The join takes as long as a running mWhileUp does.
        mStop = true;
        if (mThread.joinable()) mThread.join();
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            // Reaps the child, which would otherwise stay a zombie in the test process.
            waitpid(mPid, &status, 0);
        }
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // The bus runs and the portal's name is taken on it.
    bool ok() const { return mReady; }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return mAddress; }
    int saveRequests() const { return mSaveRequests; }

private:
    bool startBus()
    {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the daemon; the copy made on descriptor 1
        // lacks the flag and survives.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--print-address"};
        std::vector<char*> argv;
        // These pointers reach into the strings of args, which must stay unchanged until the
        // spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&mPid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end still open, the read below would never see end of file if
        // the daemon exited without printing.
        close(fds[1]);
        // A failed spawn leaves the pid unspecified; 0 keeps the destructor from signalling a
        // stranger.
        if (rc != 0) mPid = 0;
        // The address comes once the bus listens.
        char c = 0;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') mAddress += c;
        close(fds[0]);
        return !mAddress.empty();
    }

    void serve()
    {
        DBusError err;
        dbus_error_init(&err);
        // A private connection belongs to this thread alone, and libdbus requires it to be closed
        // before the last unref.
        DBusConnection* conn = dbus_connection_open_private(mAddress.c_str(), &err);
        if (conn && dbus_bus_register(conn, &err) &&
            dbus_bus_request_name(conn, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            mReady = true;
            // Blocks for at most 20 ms, so mStop is noticed soon; it returns false once the bus
            // disconnects.
            while (!mStop && dbus_connection_read_write(conn, 20))
                while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
                    if (dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser", "SaveFile"))
                        answerSave(conn, msg);
                    dbus_message_unref(msg);
                }
        }
        mStop = true;
        dbus_error_free(&err);
        if (conn) {
            dbus_connection_close(conn);
            dbus_connection_unref(conn);
        }
    }

    // The request object is named by the caller's bus name and its handle_token.
    static std::string requestPath(DBusMessage* call)
    {
        std::string token;
        DBusMessageIter it, dict;
        // The two steps skip the parent window and the title to reach the options, SaveFile's
        // third argument.
        if (dbus_message_iter_init(call, &it) && dbus_message_iter_next(&it) && dbus_message_iter_next(&it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&it, &dict);
            for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
                DBusMessageIter entry, variant;
                dbus_message_iter_recurse(&dict, &entry);
                const char* key = nullptr;
                dbus_message_iter_get_basic(&entry, &key);
                if (!key || std::string(key) != "handle_token" || !dbus_message_iter_next(&entry)) continue;
                dbus_message_iter_recurse(&entry, &variant);
                const char* value = nullptr;
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                    dbus_message_iter_get_basic(&variant, &value);
                    token = value;
                }
            }
        }
        // The leading colon is dropped and dots become underscores: sender ":1.42" with token "t1"
        // gives ".../request/1_42/t1".
        std::string sender = dbus_message_get_sender(call) ? dbus_message_get_sender(call) + 1 : "";
        for (char& c : sender)
            if (c == '.') c = '_';
        return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    }

    void answerSave(DBusConnection* conn, DBusMessage* call)
    {
        ++mSaveRequests;
        const std::string path = requestPath(call);
        const char* handle = path.c_str();
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
        dbus_connection_send(conn, reply, nullptr);
        dbus_message_unref(reply);
        // Without this flush the caller could still lack its handle while mWhileUp holds up this
        // thread.
        dbus_connection_flush(conn);
        if (mWhileUp) mWhileUp();

        // Response: 0 (chosen) and {"uris": <["file://..."]>}.
        DBusMessage* signal = dbus_message_new_signal(handle, "org.freedesktop.portal.Request", "Response");
        DBusMessageIter args, dict, entry, variant, uris;
        dbus_message_iter_init_append(signal, &args);
        const dbus_uint32_t chosen = 0;
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &chosen);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        const char* uri = mUri.c_str();
        dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
        // Containers close innermost first, in the reverse order of opening.
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&args, &dict);
        dbus_connection_send(conn, signal, nullptr);
        dbus_message_unref(signal);
        dbus_connection_flush(conn);
    }

    std::string mUri;
    std::function<void()> mWhileUp;
    pid_t mPid = 0;
    std::string mAddress;
    std::thread mThread;
    std::atomic<bool> mReady{false}, mStop{false};
    std::atomic<int> mSaveRequests{0};
};
}  // namespace kestreltest
