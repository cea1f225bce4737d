#pragma once
// The sync service on HTTP(S): POST /api/sync/{state,init,pull,push} on cpp-httplib's thread
// pool. Bodies over the limit are refused with 413 from their Content-Length, before the rest
// is read.

#include <memory>
#include <string>

#include "sync_service.h"

namespace httplib {
class Server;
}

namespace medora {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8443;      // 0: any free port
    std::string tlsCert;  // both set: HTTPS
    std::string tlsKey;
    size_t threads = 64;  // each open keep-alive connection holds one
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
    // Safe from any thread.
    void stop();
    bool tls() const { return tls_; }

private:
    SyncService& service_;
    HttpOptions options_;
    bool tls_ = false;
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace medora
