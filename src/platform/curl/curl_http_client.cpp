#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace medora {

namespace {

// Answers larger than this are cut off as failures; nothing the program asks for comes near.
constexpr size_t kMaxBody = 64u << 20;

size_t collect(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    const size_t n = size * count;
    if (body->size() + n > kMaxBody) return 0;
    body->append(data, n);
    return n;
}

HttpResponse perform(const std::string& url, const std::optional<std::string>& jsonBody,
                     std::chrono::milliseconds limit) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw HttpError("cannot start an HTTP request");
    HttpResponse response;
    curl_slist* headers = nullptr;
    if (jsonBody) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, jsonBody->c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(jsonBody->size()));
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response.body);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) throw HttpError(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    // Once per process, before any thread makes a request.
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)ready;
}

HttpResponse CurlHttpClient::post(const std::string& url, const std::string& jsonBody,
                                  std::chrono::milliseconds limit) {
    return perform(url, jsonBody, limit);
}

HttpResponse CurlHttpClient::get(const std::string& url, std::chrono::milliseconds limit) {
    return perform(url, std::nullopt, limit);
}

}  // namespace medora
