#include "sync_http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <stdexcept>

namespace medora {
namespace {

std::string sentenceFor(int status) {
    switch (status) {
        case 400:
            return "Bad request.";
        case 404:
            return "Not found.";
        case 405:
            return "Method not allowed.";
        case 413:
            return "The request is larger than 8 MiB.";
        case 414:
            return "The address is too long.";
        default:
            return "The request failed.";
    }
}

// httplib listens with a backlog of 5, too few for dozens of devices connecting at once: the
// rest would wait a second for their connection attempt to be repeated. Listening again on the
// bound socket widens the queue; the socket itself is a protected member, reached from here.
struct ListeningSocket : httplib::Server {
    static void widenBacklog(httplib::Server& server, int backlog) {
        ::listen((server.*(&ListeningSocket::svr_sock_)).load(), backlog);
    }
};

}  // namespace

SyncHttpServer::SyncHttpServer(SyncService& service, const HttpOptions& options)
    : service_(service), options_(options) {
    if (!options.tlsCert.empty() || !options.tlsKey.empty()) {
        auto ssl =
            std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!ssl->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
        http_ = std::move(ssl);
        tls_ = true;
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    size_t threads = options.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(service.limits().maxBodyBytes);
    http_->set_keep_alive_max_count(1000);
    http_->set_read_timeout(30);
    http_->set_write_timeout(30);
    http_->set_tcp_nodelay(true);

    // httplib would read and discard an oversized body before answering; a declared length over
    // the limit is answered at once instead, and bytes sent after it fail as the next request,
    // which ends the connection. A client that asks "Expect: 100-continue" (libcurl does for
    // large bodies) never sends the body at all.
    size_t maxBody = service.limits().maxBodyBytes;
    auto tooLarge = [maxBody](const httplib::Request& req) {
        unsigned long long declared = 0;
        for (char c : req.get_header_value("Content-Length")) {
            if (c < '0' || c > '9') return false;  // httplib refuses a malformed length itself
            declared = declared * 10 + static_cast<unsigned>(c - '0');
            if (declared > maxBody) return true;
        }
        return false;
    };
    http_->set_expect_100_continue_handler(
        [tooLarge](const httplib::Request& req, httplib::Response& res) {
            if (!tooLarge(req)) return 100;
            res.status = 413;
            res.set_content(writeErrorAnswer(sentenceFor(413)), "application/json; charset=utf-8");
            return 413;
        });
    http_->set_pre_routing_handler([tooLarge](const httplib::Request& req, httplib::Response& res) {
        if (!tooLarge(req)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 413;
        res.set_header("Connection", "close");
        res.set_content(writeErrorAnswer(sentenceFor(413)), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    http_->Post(R"(/api/sync/(state|init|pull|push))",
                [this](const httplib::Request& req, httplib::Response& res) {
                    ServiceAnswer answer = service_.handle(req.matches[1].str(), req.body);
                    res.status = answer.status;
                    res.set_content(std::move(answer.body), "application/json; charset=utf-8");
                });
    // Whatever httplib refuses itself (413, 404, a broken request) still answers in JSON.
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(writeErrorAnswer(sentenceFor(res.status)),
                            "application/json; charset=utf-8");
        }
    });
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(writeErrorAnswer("The sync service failed. Try again later."),
                            "application/json; charset=utf-8");
        });
}

SyncHttpServer::~SyncHttpServer() = default;

int SyncHttpServer::bind() {
    int port = options_.port == 0
                   ? http_->bind_to_any_port(options_.host)
                   : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    ListeningSocket::widenBacklog(*http_, 1024);
    return port;
}

void SyncHttpServer::run() {
    http_->listen_after_bind();
}

void SyncHttpServer::stop() {
    http_->stop();
}

}  // namespace medora
