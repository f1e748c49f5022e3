#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the version check's tests. It serves one scripted
// response to each connection, at most a few connections, and gives up on its own after a
// few seconds, so no test can hang on it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

class LoopbackServer {
public:
    enum class Ending {
        Close,       // send the response, then close normally
        Reset,       // send the response, pause, then reset the connection
        NeverAnswer  // read the request and send nothing
    };

    static std::string ok(const std::string& body, const std::string& status = "200 OK")
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    // A response announcing more body bytes than it carries.
    static std::string truncated(const std::string& body, std::size_t announced)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n" + body;
    }

    LoopbackServer(std::string response, Ending ending = Ending::Close)
        : mResponse(std::move(response))
        , mEnding(ending)
    {
        bypassProxies();
        mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mListen < 0 || bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(mListen, 4) != 0 || getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "loopback server could not listen";
            return;
        }
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { serve(); });
    }

    ~LoopbackServer()
    {
        mStop = true;
        if (mThread.joinable()) mThread.join();
        if (mListen >= 0) close(mListen);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "127.0.0.1:port"
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(mPort); }

    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mMutex);
        return mRequests;
    }

    // A loopback port with nothing listening on it (bound, then released).
    static int closedPort()
    {
        bypassProxies();
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

private:
    // A proxy set in the environment must not carry loopback requests elsewhere.
    static void bypassProxies()
    {
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
    }

    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxConnections = 4;
    static constexpr int kMaxRequestBytes = 16 * 1024;
    static constexpr auto kLifetime = std::chrono::seconds(5);
    static constexpr auto kSilence = std::chrono::seconds(3);
    static constexpr auto kPauseBeforeReset = std::chrono::milliseconds(150);

    bool expired(Clock::time_point deadline) const { return mStop || Clock::now() >= deadline; }

    // Waits for the socket to become readable, in short steps so that stopping is prompt.
    bool readable(int fd, Clock::time_point deadline) const
    {
        while (!expired(deadline)) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = poll(&entry, 1, 20);
            if (ready > 0) return true;
            if (ready < 0) return false;
        }
        return false;
    }

    void pause(Clock::duration length) const
    {
        const auto until = Clock::now() + length;
        while (!mStop && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void serve()
    {
        const auto deadline = Clock::now() + kLifetime;
        for (int served = 0; served < kMaxConnections && readable(mListen, deadline); ++served) {
            const int connection = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            answer(connection, deadline);
            close(connection);
        }
    }

    void answer(int connection, Clock::time_point deadline)
    {
        std::string request;
        char buffer[1024];
        const auto readDeadline = std::min(deadline, Clock::now() + std::chrono::seconds(2));
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes &&
               readable(connection, readDeadline)) {
            const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        {
            std::lock_guard lock(mMutex);
            mRequests.push_back(request);
        }

        if (mEnding == Ending::NeverAnswer) {
            pause(kSilence);
            return;
        }
        // Each send either advances or ends the loop, so it runs at most size/1 times.
        for (std::size_t sent = 0; sent < mResponse.size() && !expired(deadline);) {
            const ssize_t count = send(connection, mResponse.data() + sent, mResponse.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) break;
            sent += static_cast<std::size_t>(count);
        }
        if (mEnding == Ending::Reset) {
            pause(kPauseBeforeReset);
            const linger abortive{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        } else {
            shutdown(connection, SHUT_WR);
        }
    }

    const std::string mResponse;
    const Ending mEnding;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    mutable std::mutex mMutex;
    std::vector<std::string> mRequests;
};
