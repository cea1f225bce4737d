/*
 * Serves the sync service's JSON calls over HTTP/1.1, plain or TLS, on a fixed set of threads that
 * each run one epoll loop. A loop accepts sockets, gives each new connection to the least loaded
 * loop, gathers a whole request in memory, and then lets httplib parse and route it to SyncService
 * before writing the answer back. A connection stays with one loop for life, so its fields need no
 * lock; the connection counts and the buffered-body total are shared under one mutex. Construct
 * first, then bind, then run, which blocks until stop is called.
 */
#include "sync_http_server.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace medora {
namespace {

using Clock = std::chrono::steady_clock;

// A head, counted up to and including its blank line, may be this long; a longer one is refused
// with 431.
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxRequestsPerConnection = 1000;
// These three ids mark the descriptors a loop owns besides its connections. Connection ids share
// the same epoll data field and start at 3, so a new reserved id means raising Loop::nextId too.
constexpr uint64_t kListenerId = 0;
constexpr uint64_t kWakeId = 1;
constexpr uint64_t kIncomingId = 2;

std::string sentenceFor(int status) {
    switch (status) {
        case 400:
            return "Bad request.";
        case 404:
            return "Not found.";
        case 405:
            return "Method not allowed.";
        case 411:
            return "The request needs a Content-Length.";
        // The size here is fixed text, while the limit that is enforced comes from the service's
        // limits; a change to one needs a change to the other.
        case 413:
            return "The request is larger than 8 MiB.";
        case 414:
            return "The address is too long.";
        case 431:
            return "The request's header is too large.";
        case 503:
            return "The server is busy. Try again in a minute.";
        default:
            return "The request failed.";
    }
}

// Covers the statuses readHead can return. Answers that go through httplib get their status line
// there.
const char* reasonFor(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// An answer this side gives without a worker; the connection closes after it.
std::string closingAnswer(int status) {
    std::string body = writeErrorAnswer(sentenceFor(status));
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Header names compare without regard to case. The cast matters because std::tolower is undefined
// for negative values, which a plain char above 127 may be.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The result is a view into the caller's text, so it lasts no longer than that text does.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// httplib parses and routes a request that was read whole beforehand.
class Router : public httplib::Server {
public:
    // Runs one request, with httplib told that this need not be the connection's last. closeAfter
    // comes back true when httplib wants the connection closed; false as the result means that the
    // exchange failed.
    bool serve(httplib::Stream& stream, bool& closeAfter) {
        return process_request(stream, false, closeAfter, {});
    }
};

// One complete request in, its answer out.
class BufferedStream : public httplib::Stream {
public:
    // Keeps a view of the request, not a copy, so the buffer behind it must stay unchanged while
    // httplib reads. serve erases the request from that buffer after the router has returned.
    BufferedStream(std::string_view request, std::string ip, int port)
        : in_(request), ip_(std::move(ip)), port_(port) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* p, size_t n) override {
        // At the end of the request k is 0, which httplib takes as the end of the stream, so a
        // parser that asks for more cannot wait on the socket.
        size_t k = std::min(n, in_.size() - at_);
        std::memcpy(p, in_.data() + at_, k);
        at_ += k;
        return static_cast<ssize_t>(k);
    }
    ssize_t write(const char* p, size_t n) override {
        out.append(p, n);
        return static_cast<ssize_t>(n);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = ip_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return 0; }  // never read or written directly

    std::string out;

private:
    std::string_view in_;
    size_t at_ = 0;
    std::string ip_;
    int port_;
};

// Reading lasts from waiting for a request until it is complete. Writing lasts until its whole
// answer has been sent, and nothing is taken in for the next request meanwhile.
enum class Phase { Reading, Writing };

// State of one socket between two epoll events. It is touched by the thread of the loop that holds
// it; before that, by the accepting thread, which hands it over under incomingMutex.
struct Connection {
    uint64_t id = 0;
    int fd = -1;
    std::string address;
    int port = 0;
    SSL* ssl = nullptr;
    Phase phase = Phase::Reading;
    std::string in;
    // Bytes not yet accepted by the socket start at offset written; send empties the string and
    // resets the offset once everything is out.
    std::string out;
    size_t written = 0;
    bool closeAfterWrite = false;
    bool started = false;  // a byte of the current request arrived
    size_t headEnd = 0;    // past the blank line once the head is complete
    size_t bodyLength = 0;
    size_t reserved = 0;  // counted against maxBufferedBytes
    size_t served = 0;
    uint32_t events = 0;
    // One time limit whose meaning changes with the state: head, transfer or idle time.
    // closeOverdue drops the connection once it has passed.
    Clock::time_point deadline;
};

// One event loop: its epoll set and its connections. A loop runs each complete request itself,
// so a request is read, served and answered on one thread with no hand-over.
struct Loop {
    int epoll = -1;
    // Ids are not reused within a loop, unlike descriptors. An event left in a batch for a
    // connection dropped moments earlier therefore finds no entry, rather than a newcomer that got
    // the same descriptor number.
    uint64_t nextId = 3;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections;
    std::atomic<size_t> load{0};  // its connections, for the loop that shares new ones out
    int incomingEvent = -1;
    // Guards incoming, the one container here that other loops write to. The connections map has
    // no lock and belongs to the loop's own thread while it runs.
    std::mutex incomingMutex;
    std::vector<std::unique_ptr<Connection>> incoming;
};

}  // namespace

class SyncHttpServer::Impl {
public:
    Impl(SyncService& service, const HttpOptions& options) : service_(service), options_(options) {
        // Either path turns TLS on, so giving just one of the two ends in the exception below
        // instead of a server that quietly speaks plain HTTP.
        if (!options.tlsCert.empty() || !options.tlsKey.empty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            if (tls_ == nullptr) throw std::runtime_error("cannot set up TLS");
            SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
            // SSL_write may then finish after part of the data, and a write that blocked may be
            // repeated from a different buffer address. send counts on the first to move its
            // offset forward piece by piece.
            SSL_CTX_set_mode(tls_,
                             SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            if (SSL_CTX_use_certificate_chain_file(tls_, options.tlsCert.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_, options.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_check_private_key(tls_) != 1) {
                SSL_CTX_free(tls_);
                ERR_clear_error();
                throw std::runtime_error("cannot load the TLS certificate or key");
            }
        }
        setUpRoutes();
        // Never read: once written it stays readable, so every loop sees it.
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) throw std::runtime_error("cannot set up the event loop");
        // At least one loop exists even when threads is 0, because run uses loops_[0] for the
        // calling thread.
        for (size_t i = 0; i < std::max<size_t>(1, options.threads); ++i) {
            Loop& loop = *loops_.emplace_back(std::make_unique<Loop>());
            loop.epoll = epoll_create1(EPOLL_CLOEXEC);
            loop.incomingEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (loop.epoll < 0 || loop.incomingEvent < 0)
                throw std::runtime_error("cannot set up the event loop");
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = kWakeId;
            epoll_ctl(loop.epoll, EPOLL_CTL_ADD, wake_, &e);
            e.data.u64 = kIncomingId;
            epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.incomingEvent, &e);
        }
    }

    // Closes what is still open, including connections handed over but not yet adopted. It takes
    // no locks, so run must have returned before this is called.
    ~Impl() {
        for (auto& loop : loops_) {
            for (auto& [id, c] : loop->connections) closeSocket(*c);
            for (auto& c : loop->incoming) closeSocket(*c);
            if (loop->epoll >= 0) close(loop->epoll);
            if (loop->incomingEvent >= 0) close(loop->incomingEvent);
        }
        if (listener_ >= 0) close(listener_);
        close(wake_);
        if (tls_) SSL_CTX_free(tls_);
    }

    bool tls() const { return tls_ != nullptr; }

    // Tries the addresses the host resolves to until one can be bound and listened on, and returns
    // the port in use. With port 0 in the options, that is the one the system picked, read back
    // through getsockname.
    int bind() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(options_.port);
        const std::string where = options_.host + ":" + port;
        if (getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            throw std::runtime_error("cannot listen on " + where);
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd =
                socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1024) != 0) {
                close(fd);
                fd = -1;
            }
        }
        // Freed before the check, so the exception path does not leak the list.
        freeaddrinfo(found);
        if (fd < 0) throw std::runtime_error("cannot listen on " + where);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        listener_ = fd;
        // A new connection wakes one loop, which takes it.
        for (auto& loop : loops_) {
            epoll_event e{};
            e.events = EPOLLIN | EPOLLEXCLUSIVE;
            e.data.u64 = kListenerId;
            epoll_ctl(loop->epoll, EPOLL_CTL_ADD, fd, &e);
        }
        return bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }

    void stop() {
        // The flag is set before the write, so a loop woken by it sees the flag. A loop finishes
        // the request it is running first; open connections are closed by the destructor.
        stopping_ = true;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
    }

    // The calling thread drives the first loop itself: with four loops, three threads are started.
    // Returning means that the other threads have been joined.
    void run() {
        std::vector<std::thread> others;
        for (size_t i = 1; i < loops_.size(); ++i)
            others.emplace_back([this, i] { runLoop(*loops_[i]); });
        runLoop(*loops_[0]);
        for (auto& t : others) t.join();
    }

private:
    void setUpRoutes() {
        router_.set_payload_max_length(service_.limits().maxBodyBytes);
        router_.set_keep_alive_timeout(options_.idleSeconds);
        router_.set_keep_alive_max_count(kMaxRequestsPerConnection);
        router_.Post(R"(/api/sync/(state|init|pull|push))",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         // The captured last part of the path, such as pull, names the operation.
                         // Several loops can be here at the same moment, so the service has to
                         // cope with concurrent calls.
                         ServiceAnswer answer = service_.handle(req.matches[1].str(), req.body);
                         res.status = answer.status;
                         res.set_content(std::move(answer.body), "application/json; charset=utf-8");
                     });
        // Whatever httplib refuses itself (404, a broken request) still answers in JSON.
        router_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // httplib calls this for error statuses from the route as well; an answer that already
            // has a body from the service must stay as it is.
            if (res.body.empty()) {
                res.set_content(writeErrorAnswer(sentenceFor(res.status)),
                                "application/json; charset=utf-8");
            }
        });
        router_.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                res.status = 500;
                res.set_content(writeErrorAnswer("The sync service failed. Try again later."),
                                "application/json; charset=utf-8");
            });
    }

    void runLoop(Loop& loop) {
        std::vector<epoll_event> events(64);
        Clock::time_point nextSweep = Clock::now();
        while (!stopping_) {
            // The 200 ms timeout lets deadlines be checked on a quiet loop. After a failed or
            // interrupted wait n is -1, and the batch is skipped.
            int n = epoll_wait(loop.epoll, events.data(), static_cast<int>(events.size()), 200);
            for (int i = 0; i < n && !stopping_; ++i) {
                const epoll_event& event = events[static_cast<size_t>(i)];
                if (event.data.u64 == kListenerId) {
                    acceptAll(loop);
                } else if (event.data.u64 == kIncomingId) {
                    takeIncoming(loop);
                } else if (event.data.u64 != kWakeId) {
                    auto found = loop.connections.find(event.data.u64);
                    // An earlier event in this batch may have dropped the connection, so a missing
                    // id is expected here.
                    if (found == loop.connections.end()) continue;
                    if (event.events & (EPOLLERR | EPOLLHUP))
                        drop(loop, *found->second);
                    else
                        drive(loop, *found->second);
                }
            }
            Clock::time_point now = Clock::now();
            // On a busy loop epoll_wait returns far more often than this; the sweep visits all of
            // the loop's connections, so it is held to once per 200 ms.
            if (now >= nextSweep) {
                closeOverdue(loop, now);
                nextSweep = now + std::chrono::milliseconds(200);
            }
        }
    }

    // --- connections ---

    void acceptAll(Loop& loop) {
        while (true) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
            }
            char text[INET6_ADDRSTRLEN] = "";
            int port = 0;
            if (peer.ss_family == AF_INET6) {
                auto* a = reinterpret_cast<sockaddr_in6*>(&peer);
                inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
                port = ntohs(a->sin6_port);
            } else {
                auto* a = reinterpret_cast<sockaddr_in*>(&peer);
                inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
                port = ntohs(a->sin_port);
            }
            {
                std::lock_guard lock(sharedMutex_);
                // Check and count happen under one lock, since several loops accept at once and
                // could otherwise pass the limit together. The lookup creates an entry at 0, which
                // is erased again on refusal so that refused addresses do not pile up in the map.
                size_t& fromThere = perAddress_[text];
                if (connectionCount_ >= options_.maxConnections ||
                    fromThere >= options_.connectionsPerAddress) {
                    if (fromThere == 0) perAddress_.erase(text);
                    close(fd);
                    continue;
                }
                ++fromThere;
                ++connectionCount_;
            }
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->address = text;
            c->port = port;
            // Under TLS this time also covers the handshake, which takes place inside the SSL_read
            // calls made by receive.
            c->deadline = Clock::now() + std::chrono::seconds(options_.headSeconds);
            if (tls_) {
                c->ssl = SSL_new(tls_);
                SSL_set_fd(c->ssl, fd);
                SSL_set_accept_state(c->ssl);
            }
            // To the loop with the fewest connections: a request that waits on the database
            // holds up only the connections of its own loop.
            Loop* target = &loop;
            for (auto& other : loops_)
                if (other->load < target->load) target = other.get();
            // Counted before the hand-over, so that a burst of accepts spreads out even while the
            // target has not adopted anything yet. With loads 3 here, 3 and 2, the third loop is
            // chosen; on a tie with this loop the connection stays here.
            ++target->load;
            if (target == &loop) {
                adopt(loop, std::move(c));
            } else {
                {
                    std::lock_guard lock(target->incomingMutex);
                    target->incoming.push_back(std::move(c));
                }
                uint64_t one = 1;
                [[maybe_unused]] ssize_t n = write(target->incomingEvent, &one, sizeof one);
            }
        }
    }

    void takeIncoming(Loop& loop) {
        uint64_t count;
        // The signal is cleared before the list is taken. The other way round, a connection pushed
        // between the two steps would lose its wake-up and wait in the list until the next
        // hand-over.
        while (read(loop.incomingEvent, &count, sizeof count) > 0) {
        }
        std::vector<std::unique_ptr<Connection>> incoming;
        {
            std::lock_guard lock(loop.incomingMutex);
            incoming.swap(loop.incoming);
        }
        for (auto& c : incoming) adopt(loop, std::move(c));
    }

    // Must run on the loop's own thread. The reference stays valid after the move because the map
    // takes over the same heap object.
    void adopt(Loop& loop, std::unique_ptr<Connection> c) {
        c->id = loop.nextId++;
        Connection& ref = *c;
        loop.connections.emplace(ref.id, std::move(c));
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = ref.id;
        ref.events = EPOLLIN;
        epoll_ctl(loop.epoll, EPOLL_CTL_ADD, ref.fd, &e);
    }

    static void closeSocket(Connection& c) {
        if (c.ssl) SSL_free(c.ssl);
        close(c.fd);
    }

    // Undoes what accepting and reading have counted: the body reservation, both connection counts
    // and the loop's load. The connection is destroyed, so a caller must return without touching
    // it again.
    void drop(Loop& loop, Connection& c) {
        release(c);
        epoll_ctl(loop.epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        closeSocket(c);
        {
            std::lock_guard lock(sharedMutex_);
            auto count = perAddress_.find(c.address);
            if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
            --connectionCount_;
        }
        --loop.load;
        loop.connections.erase(c.id);  // c is gone from here on
    }

    void release(Connection& c) {
        // serve releases before the answer is sent and drop releases again at the end; the zero
        // makes the second call do nothing.
        if (c.reserved == 0) return;
        std::lock_guard lock(sharedMutex_);
        bufferedBytes_ -= c.reserved;
        c.reserved = 0;
    }

    void closeOverdue(Loop& loop, Clock::time_point now) {
        // Collected first because drop erases from the map, which would invalidate the iterator of
        // the loop above it.
        std::vector<Connection*> overdue;
        for (auto& [id, c] : loop.connections) {
            if (now >= c->deadline) overdue.push_back(c.get());
        }
        for (Connection* c : overdue) drop(loop, *c);
    }

    void want(Loop& loop, Connection& c, uint32_t events) {
        // Skips the system call when nothing changes, which holds only as long as c.events mirrors
        // what epoll was last told.
        if (events == c.events) return;
        epoll_event e{};
        e.events = events;
        e.data.u64 = c.id;
        epoll_ctl(loop.epoll, EPOLL_CTL_MOD, c.fd, &e);
        c.events = events;
    }

    // Blocked means that the socket can do no more for now, not that nothing was moved: receive
    // may have added bytes before it, so drive looks at c.in in that case too.
    enum class Io { Progress, Blocked, Closed };

    // Reads what is there; Closed on end of stream or a failure.
    Io receive(Connection& c, bool& wantsWrite) {
        char buffer[64 * 1024];
        while (true) {
            ssize_t n;
            if (c.ssl) {
                // SSL_get_error also looks at the thread's error queue. An error left over from
                // another connection on this thread would make a plain want-read look like a
                // failure.
                ERR_clear_error();
                int got = SSL_read(c.ssl, buffer, sizeof buffer);
                if (got <= 0) {
                    int error = SSL_get_error(c.ssl, got);
                    if (error == SSL_ERROR_WANT_READ) return Io::Blocked;
                    if (error == SSL_ERROR_WANT_WRITE) {
                        wantsWrite = true;
                        return Io::Blocked;
                    }
                    return Io::Closed;
                }
                n = got;
            } else {
                n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::Blocked;
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return Io::Closed;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            // A request is read no further than its head and declared body; the limit on the
            // body is checked once the head is complete.
            if (c.in.size() > kMaxHead && c.headEnd == 0) return Io::Progress;
            // Bytes past the end of this request stay in c.in as the start of the next one, which
            // serve leaves in place when it erases its own part.
            if (c.headEnd != 0 && c.in.size() >= c.headEnd + c.bodyLength) return Io::Progress;
        }
    }

    // Writes what is pending; Closed on a failure.
    Io send(Connection& c, bool& wantsRead) {
        while (c.written < c.out.size()) {
            const char* p = c.out.data() + c.written;
            size_t left = c.out.size() - c.written;
            if (c.ssl) {
                ERR_clear_error();
                int n = SSL_write(c.ssl, p, static_cast<int>(std::min<size_t>(left, 1 << 20)));
                if (n <= 0) {
                    int error = SSL_get_error(c.ssl, n);
                    if (error == SSL_ERROR_WANT_WRITE) return Io::Blocked;
                    if (error == SSL_ERROR_WANT_READ) {
                        wantsRead = true;
                        return Io::Blocked;
                    }
                    return Io::Closed;
                }
                c.written += static_cast<size_t>(n);
            } else {
                // Without MSG_NOSIGNAL, writing to a socket the peer has closed would raise
                // SIGPIPE, which ends the process by default.
                ssize_t n = ::send(c.fd, p, left, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::Blocked;
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return Io::Closed;
                c.written += static_cast<size_t>(n);
            }
        }
        c.out.clear();
        c.written = 0;
        return Io::Progress;
    }

    // Answers at once and closes after: a request refused before it is served.
    void refuse(Connection& c, int status) {
        // The body of a refused request may still be on its way and its end may be unknown, so no
        // later request could be found in the stream; what was read is thrown away and the
        // connection closes after the answer.
        c.in.clear();
        c.out += closingAnswer(status);
        c.closeAfterWrite = true;
        c.phase = Phase::Writing;
        c.deadline = Clock::now() + std::chrono::seconds(options_.transferSeconds);
    }

    // Reads the head once it is complete: the body's length, and whether to say 100 Continue.
    // Returns 0 when the request may go on, else the status it is refused with.
    int readHead(Connection& c) {
        size_t end = c.in.find("\r\n\r\n");
        // A result of 0 with headEnd still 0 means that the head is incomplete. drive then waits
        // for more bytes and calls this again from the start of the buffer.
        if (end == std::string::npos) return c.in.size() > kMaxHead ? 431 : 0;
        if (end + 4 > kMaxHead) return 431;
        c.headEnd = end + 4;
        std::optional<size_t> length;
        bool expectContinue = false;
        size_t expectLine = std::string::npos, expectLineEnd = 0;
        // Skips the request line, which httplib parses later. The search cannot fail, as the blank
        // line found above contains a line break itself; the same holds for each header line
        // below.
        size_t lineStart = c.in.find("\r\n") + 2;
        while (lineStart < end) {
            size_t lineEnd = c.in.find("\r\n", lineStart);
            std::string_view line(c.in.data() + lineStart, lineEnd - lineStart);
            size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = line.substr(0, colon),
                                 value = trimmed(line.substr(colon + 1));
                if (equalsNoCase(name, "Content-Length")) {
                    if (value.empty() ||
                        value.find_first_not_of("0123456789") != std::string_view::npos)
                        return 400;
                    // Fifteen digits at most, so the sum below stays under 10^15 and cannot
                    // overflow a 64-bit size_t.
                    if (value.size() > 15) return 413;  // far past any limit
                    size_t v = 0;
                    for (char ch : value) v = v * 10 + static_cast<size_t>(ch - '0');
                    // Repeating the same length is accepted. Two different ones would leave it
                    // open where the body ends and the next request begins.
                    if (length && *length != v) return 400;
                    length = v;
                } else if (equalsNoCase(name, "Transfer-Encoding")) {
                    // Here a body's end is known from Content-Length alone, so a chunked request
                    // is turned away even if it gives a length as well.
                    return 411;
                } else if (equalsNoCase(name, "Expect")) {
                    expectContinue = equalsNoCase(value, "100-continue");
                    expectLine = lineStart;
                    expectLineEnd = lineEnd + 2;
                }
            }
            lineStart = lineEnd + 2;
        }
        c.bodyLength = length.value_or(0);
        if (c.bodyLength > service_.limits().maxBodyBytes) return 413;
        {
            std::lock_guard lock(sharedMutex_);
            // The whole declared body is reserved before it arrives, so bodies being received at
            // once cannot outgrow the limit together. With a limit of 100 and 60 reserved, a body
            // of 50 gets 503 while one of 40 goes on.
            if (bufferedBytes_ + c.bodyLength > options_.maxBufferedBytes) return 503;
            c.reserved = c.bodyLength;
            bufferedBytes_ += c.reserved;
        }
        // The client waits for a word before it sends the body; httplib need not see the ask.
        if (expectLine != std::string::npos) {
            // headEnd must shrink by the bytes removed, or the body would be cut in the wrong
            // place: taking out "Expect: 100-continue" with its line break moves 200 to 178. If
            // the whole body is already here, no interim answer is sent.
            c.in.erase(expectLine, expectLineEnd - expectLine);
            c.headEnd -= expectLineEnd - expectLine;
            if (expectContinue && c.in.size() < c.headEnd + c.bodyLength)
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        }
        c.deadline = Clock::now() + std::chrono::seconds(options_.transferSeconds);
        return 0;
    }

    // Runs a complete request through httplib and the service; the answer goes out next.
    void serve(Connection& c) {
        // Limits httplib to this one request, even when the client has already sent the next one
        // behind it.
        const size_t size = c.headEnd + c.bodyLength;
        BufferedStream stream(std::string_view(c.in).substr(0, size), c.address, c.port);
        bool close = false;
        bool ok = router_.serve(stream, close);
        c.in.erase(0, size);
        release(c);
        if (c.out.empty())
            c.out.swap(stream.out);
        else
            c.out += stream.out;
        // An empty answer closes the connection too, as the client would otherwise wait for one.
        // The request count goes up only when none of the earlier reasons applies, and the 1000th
        // answer is the last.
        c.closeAfterWrite =
            close || !ok || c.out.empty() || ++c.served >= kMaxRequestsPerConnection;
        c.phase = Phase::Writing;
        c.deadline = Clock::now() + std::chrono::seconds(options_.transferSeconds);
    }

    // Moves a connection on as far as its socket lets it.
    void drive(Loop& loop, Connection& c) {
        // Alternates sending and receiving until the socket blocks or the connection is dropped.
        // Epoll is level-triggered here, so data left in the socket raises a new event later.
        // Requests already in c.in raise none, which is why the loop goes on after an answer
        // instead of returning.
        bool wantsRead = false, wantsWrite = false;
        while (true) {
            if (c.phase == Phase::Writing || !c.out.empty()) {
                Io sent = send(c, wantsRead);
                if (sent == Io::Closed) return drop(loop, c);
                if (sent == Io::Blocked) break;
                if (c.phase == Phase::Writing) {
                    if (c.closeAfterWrite) return drop(loop, c);
                    // c.in is kept, as it may hold the next request. Clearing started lets that
                    // request get a head deadline of its own in place of the idle one.
                    c.phase = Phase::Reading;
                    c.started = false;
                    c.headEnd = 0;
                    c.bodyLength = 0;
                    c.deadline = Clock::now() + std::chrono::seconds(options_.idleSeconds);
                }
            }
            Io got = receive(c, wantsWrite);
            if (got == Io::Closed) return drop(loop, c);
            if (!c.in.empty() && !c.started) {
                // Set once per request: bytes that trickle in do not push the deadline back.
                c.started = true;
                c.deadline = Clock::now() + std::chrono::seconds(options_.headSeconds);
            }
            if (c.headEnd == 0 && !c.in.empty()) {
                int refused = readHead(c);
                if (refused != 0) {
                    // The next round sends the refusal at once, without waiting for a writable
                    // event.
                    refuse(c, refused);
                    continue;
                }
            }
            if (c.headEnd == 0 || c.in.size() < c.headEnd + c.bodyLength) {
                if (!c.out.empty()) {
                    Io sent = send(c, wantsRead);  // 100 Continue
                    if (sent == Io::Closed) return drop(loop, c);
                }
                break;
            }
            serve(c);
        }
        uint32_t events = 0;
        // While an answer is pending, input is not watched, so a client that does not read its
        // answers is not read from either. The two flags cover TLS, where a read can need the
        // socket to be writable and a write can need it to be readable.
        if (c.phase == Phase::Reading || wantsRead) events |= EPOLLIN;
        if (!c.out.empty() || wantsWrite) events |= EPOLLOUT;
        want(loop, c, events);
    }

    SyncService& service_;
    HttpOptions options_;
    SSL_CTX* tls_ = nullptr;
    // One router serves all loops. Its routes are set in the constructor, before a loop runs, and
    // are not changed afterwards.
    Router router_;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Loop>> loops_;

    // Shared by the loops.
    std::mutex sharedMutex_;
    // Equals the sum of the counts in perAddress_; accepting raises both and drop lowers both
    // under sharedMutex_.
    size_t connectionCount_ = 0;
    std::unordered_map<std::string, size_t> perAddress_;
    // The sum of the reserved fields of the connections, which is declared body length and not
    // bytes received so far.
    size_t bufferedBytes_ = 0;
};

SyncHttpServer::SyncHttpServer(SyncService& service, const HttpOptions& options)
    : impl_(std::make_unique<Impl>(service, options)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
SyncHttpServer::~SyncHttpServer() = default;

int SyncHttpServer::bind() {
    return impl_->bind();
}

void SyncHttpServer::run() {
    impl_->run();
}

void SyncHttpServer::stop() {
    impl_->stop();
}

bool SyncHttpServer::tls() const {
    return impl_->tls();
}

}  // namespace medora
