#pragma once
// HttpClient on libcurl. One easy handle per request, so one client may serve several threads.

#include "platform/http_client.h"

namespace medora {

class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();
    HttpResponse post(const std::string& url, const std::string& jsonBody,
                      std::chrono::milliseconds limit) override;
    HttpResponse get(const std::string& url, std::chrono::milliseconds limit) override;

private:
    HttpResponse perform(const std::string& url, const std::string* body,
                         std::chrono::milliseconds limit);
};

}  // namespace medora
