#pragma once
// HTTP requests with a JSON body and a limit on the whole exchange. Implementations block the
// calling thread, so callers run them through Scheduler::runInBackground.
//
//   HttpResponse r = http.post(url + "state", body, std::chrono::seconds(30));
//   if (r.status == 200) ...;   // no connection or time-out: throws HttpError

#include <chrono>
#include <stdexcept>
#include <string>

namespace medora {

// No answer at all: no connection, a refused TLS handshake, the time limit passed.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    std::string contentType;  // the answer's Content-Type header, empty when it had none
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse post(const std::string& url, const std::string& jsonBody,
                              std::chrono::milliseconds limit) = 0;
    virtual HttpResponse get(const std::string& url, std::chrono::milliseconds limit) = 0;
};

}  // namespace medora
