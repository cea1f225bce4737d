/*
 * Performs each HTTP request on its own libcurl handle and gathers the answer in memory. Both
 * public calls end in perform, where a body pointer makes the request a POST and null leaves
 * curl's default GET. A failed transfer throws HttpError, but an HTTP error status such as 404 is
 * returned like any other answer.
 */
#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace medora {
namespace {

// Curl may call this many times for one body, so it appends. Returning any other count would make
// curl abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlHttpClient::CurlHttpClient() {
    // Not thread-safe itself, so once, before any request.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse CurlHttpClient::post(const std::string& url, const std::string& jsonBody,
                                  std::chrono::milliseconds limit) {
    return perform(url, &jsonBody, limit);
}

HttpResponse CurlHttpClient::get(const std::string& url, std::chrono::milliseconds limit) {
    return perform(url, nullptr, limit);
}

HttpResponse CurlHttpClient::perform(const std::string& url, const std::string* body,
                                     std::chrono::milliseconds limit) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw HttpError("could not start a request");
    // Curl keeps only a pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    HttpResponse response;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for time-outs, which matters because requests run on
    // background threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The limit covers the whole exchange, up to the last byte of the answer.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: a 302 comes back to the caller as the status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    if (body) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The bytes are not copied, so body must outlive the transfer. The explicit size lets it
        // contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) throw HttpError(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // The text belongs to the handle, so it is copied before the handle is freed.
    char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    return response;
}

}  // namespace medora
