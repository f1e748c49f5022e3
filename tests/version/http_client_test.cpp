/*
 * Checks what one HTTP GET hands back when the server's answer is ordinary, too large or a
 * redirect, and when the address is not a web address at all. The server tests script a loopback
 * server with a raw response, fetch from it and inspect the reply's status, body and error flag.
 */
#include <string>

#include <gtest/gtest.h>

#include "HttpClient.h"
#include "loopback_server.h"

namespace {
std::string address(const LoopbackServer& server)
{
    return "http://" + server.hostAndPort() + "/v";
}

TEST(HttpClient, TheBodyIsCappedAndALargerOneIsAReadError)
{
    const std::size_t cap = http::Limits{}.maxBodyBytes;
    // Pins the default limit, so changing it has to be deliberate.
    ASSERT_EQ(cap, 64u * 1024u);
    {
        LoopbackServer server(LoopbackServer::ok(std::string(cap, '7')));
        const http::Reply reply = http::Get(address(server));
        EXPECT_FALSE(reply.readError) << reply.error;
        EXPECT_EQ(reply.body.size(), cap);
        EXPECT_EQ(reply.status, 200);
    }
    {
        LoopbackServer server(LoopbackServer::ok(std::string(cap + 1, '7')));
        const http::Reply reply = http::Get(address(server));
        EXPECT_TRUE(reply.readError);
        // The bytes up to the cap are kept even though the read is reported as failed.
        EXPECT_EQ(reply.body, std::string(cap, '7'));
    }
}

TEST(HttpClient, RedirectsAreNotFollowed)
{
    LoopbackServer server("HTTP/1.1 302 Found\r\nLocation: http://192.0.2.1/elsewhere\r\nContent-Length: 4\r\n"
                          "Connection: close\r\n\r\nmove");
    const http::Reply reply = http::Get(address(server));
    EXPECT_FALSE(reply.readError) << reply.error;
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.body, "move");
    // The redirect comes back as an ordinary reply, with no second request to this server.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, OnlyWebAddressesAreFetched)
{
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "not a url"}) {
        const http::Reply reply = http::Get(url);
        EXPECT_TRUE(reply.readError) << url;
        EXPECT_TRUE(reply.body.empty()) << url;
        EXPECT_FALSE(reply.error.empty()) << url;
    }
}
}  // namespace
