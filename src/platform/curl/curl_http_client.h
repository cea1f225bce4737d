#pragma once
// HTTP on libcurl. Each call blocks the calling thread for at most its time limit (connecting,
// TLS and the transfer together), so callers run it through Scheduler::runInBackground.

#include "platform/http_client.h"

namespace medora {

class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();
    HttpResponse post(const std::string& url, const std::string& jsonBody,
                      std::chrono::milliseconds limit) override;
    HttpResponse get(const std::string& url, std::chrono::milliseconds limit) override;
};

}  // namespace medora
