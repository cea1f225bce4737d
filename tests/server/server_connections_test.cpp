// Connections that send slowly, partly or nothing, and devices that stay connected: none of them
// may keep the server from answering a device that sends its request. All on the loopback; the
// other addresses of 127.0.0.0/8 stand for other machines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "server_fixture.h"

namespace medora::testing {
namespace {

// A connection to the server from the given loopback address; -1 when it cannot be made.
int connectFrom(const char* source, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    timeval limit{20, 0};  // a server that never answers fails the test instead of hanging it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string requestFor(const std::string& body) {
    return "POST /api/sync/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads one answer on a kept-alive connection; its status, or 0 when none came.
int readAnswer(int fd) {
    std::string answer;
    char buffer[4096];
    while (true) {
        size_t end = answer.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t length = answer.find("Content-Length: ");
            if (length != std::string::npos && length < end &&
                answer.size() >= end + 4 + std::stoul(answer.substr(length + 16)))
                return std::atoi(answer.c_str() + 9);
        }
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return 0;
        answer.append(buffer, static_cast<size_t>(got));
    }
}

// True once the server has closed the connection, waiting for that at most `limitMs`.
bool closedByServer(int fd, int limitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limitMs) <= 0) return false;
    char byte;
    ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

struct Sockets {
    ~Sockets() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    std::vector<int> fds;
};

TEST(SyncServerConnections, HalfOpenTricklingAndIdleConnectionsLeaveRoomForARequest) {
    HttpOptions options = loopbackOptions();
    options.threads = 4;        // far fewer than the connections held open below
    options.headSeconds = 600;  // nothing here is closed for its time: they all stay
    options.idleSeconds = 600;
    options.connectionsPerAddress = 40;
    SyncServerFixture s(roomyLimits(), options);
    const std::string key = s.addAccount("lab");
    const std::string request = requestFor(writeStateRequest(credentialOf(key)));

    // 100 devices on four machines, each answered once and then keeping its connection.
    Sockets devices;
    for (int d = 0; d < 100; ++d) {
        const std::string source = "127.0.0." + std::to_string(3 + d % 4);
        int fd = connectFrom(source.c_str(), s.port);
        ASSERT_GE(fd, 0) << d;
        devices.fds.push_back(fd);
        ASSERT_TRUE(sendAll(fd, request));
        ASSERT_EQ(readAnswer(fd), 200) << d;
    }
    // 70 connections from one machine: half send nothing, half the start of a head.
    Sockets hostile;
    for (int h = 0; h < 70; ++h) {
        int fd = connectFrom("127.0.0.2", s.port);
        ASSERT_GE(fd, 0) << h;
        hostile.fds.push_back(fd);
        if (h % 2) sendAll(fd, "POST /api/sync/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    }

    // Another device is answered while all of them are held open.
    Answer normal = s.post("state", writeStateRequest(credentialOf(key)));
    EXPECT_EQ(normal.status, 200) << normal.raw;

    // The connections past the bound of one address are closed on arrival. Which 30 depends
    // on the order in which the server's threads took them; that 40 stay open does not.
    std::vector<bool> closed(hostile.fds.size(), false);
    size_t closedCount = 0;
    for (int round = 0; round < 100 && closedCount < 30; ++round) {
        std::vector<pollfd> open;
        std::vector<size_t> which;
        for (size_t h = 0; h < hostile.fds.size(); ++h)
            if (!closed[h]) {
                open.push_back({hostile.fds[h], POLLIN, 0});
                which.push_back(h);
            }
        if (poll(open.data(), open.size(), 100) <= 0) continue;
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i].revents && closedByServer(open[i].fd, 0)) {
                closed[which[i]] = true;
                ++closedCount;
            }
    }
    EXPECT_EQ(closedCount, 30u);
    for (size_t h = 0; h < hostile.fds.size(); ++h) {
        if (!closed[h]) {
            EXPECT_FALSE(closedByServer(hostile.fds[h], 0)) << h;
        }
    }
    // Every device's kept connection still serves its next request.
    for (size_t d = 0; d < devices.fds.size(); ++d) {
        ASSERT_TRUE(sendAll(devices.fds[d], request));
        EXPECT_EQ(readAnswer(devices.fds[d]), 200) << d;
    }
}

TEST(SyncServerConnections, SlowHeadsBodiesAndIdleConnectionsAreClosedWhenTheirTimeIsUp) {
    HttpOptions options = loopbackOptions();
    options.headSeconds = 1;
    options.idleSeconds = 1;
    options.transferSeconds = 2;
    SyncServerFixture s(roomyLimits(), options);
    const std::string key = s.addAccount("lab");
    const std::string request = requestFor(writeStateRequest(credentialOf(key)));

    Sockets held;
    int silent = connectFrom("127.0.0.2", s.port);
    int idle = connectFrom("127.0.0.3", s.port);
    int slowBody = connectFrom("127.0.0.4", s.port);
    int trickle = connectFrom("127.0.0.5", s.port);
    held.fds = {silent, idle, slowBody, trickle};
    for (int fd : held.fds) ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(idle, request));
    ASSERT_EQ(readAnswer(idle), 200);
    ASSERT_TRUE(sendAll(slowBody, request.substr(0, request.size() - 5)));

    // A head sent a byte at a time, each byte sooner than any read would time out, is still
    // closed once the head's time is up.
    const std::string head = "POST /api/sync/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    size_t sent = 0;
    bool trickleClosed = false;
    for (int step = 0; step < 400 && !trickleClosed; ++step) {
        const char byte = sent < head.size() ? head[sent] : 'x';
        if (!sendAll(trickle, std::string(1, byte))) break;
        ++sent;
        trickleClosed = closedByServer(trickle, 50);
    }
    EXPECT_TRUE(trickleClosed || closedByServer(trickle, 10000));
    EXPECT_GT(sent, 5u);

    EXPECT_TRUE(closedByServer(silent, 10000));
    EXPECT_TRUE(closedByServer(idle, 10000));
    EXPECT_TRUE(closedByServer(slowBody, 10000));
    // The server itself is as before.
    EXPECT_EQ(s.post("state", writeStateRequest(credentialOf(key))).status, 200);
}

}  // namespace
}  // namespace medora::testing
