#pragma once
// The sync service on HTTP(S): POST /api/sync/{state,init,pull,push}.
//
// A few event loops (epoll, non-blocking sockets, TLS included) share the connections; a loop
// reads each request whole before it runs it, then writes the answer as the socket takes it.
// A connection that sends its head slowly, or idles between requests, or never sends anything,
// costs a few bytes and is closed when its time is up; it never holds a thread, so such
// connections cannot shut out the devices that do send.

#include <cstddef>
#include <memory>
#include <string>

#include "sync_service.h"

namespace medora {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8443;      // 0: any free port
    std::string tlsCert;  // both set: HTTPS
    std::string tlsKey;
    size_t threads = 16;  // event loops, each serving its complete requests
    // A request's head (and a new connection's TLS handshake) must arrive within this many
    // seconds of its first byte, or of the connection's start.
    int headSeconds = 5;
    // A keep-alive connection that sends no new request for this long is closed.
    int idleSeconds = 5;
    // A body must arrive whole within this, and an answer be taken up within it.
    int transferSeconds = 60;
    // Open connections from one address; more are closed as they arrive. Behind a reverse
    // proxy every connection comes from the proxy: raise it there.
    size_t connectionsPerAddress = 64;
    size_t maxConnections = 4096;
    // Bodies being received at once, in bytes; a request that would pass it is answered 503.
    size_t maxBufferedBytes = 256u * 1024 * 1024;
};

class SyncHttpServer {
public:
    // Throws std::runtime_error when the certificate or key cannot be loaded.
    SyncHttpServer(SyncService& service, const HttpOptions& options);
    ~SyncHttpServer();

    // Binds the socket; returns the port. Throws std::runtime_error when it cannot.
    int bind();
    // Serves until stop(); call bind() first.
    void run();
    // Safe from any thread, before or during run().
    void stop();
    bool tls() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace medora
