#include "sync/client/sync_client.h"

#include "base/json.h"
#include "medora_sync_url.h"
#include "sync/sync_error.h"
#include "sync/sync_messages.h"

namespace medora {

SyncClient::SyncClient(HttpClient& http, std::string baseUrl, std::chrono::milliseconds limit)
    : http_(http), baseUrl_(std::move(baseUrl)), limit_(limit) {
    if (!baseUrl_.empty() && baseUrl_.back() != '/') baseUrl_ += '/';
}

Value SyncClient::call(std::string_view endpoint, const std::string& body) const {
    constexpr int kTooManyRequests = 429;
    HttpResponse response;
    for (std::chrono::milliseconds paused{0};; paused += kBusyPause) {
        try {
            response = http_.post(baseUrl_ + std::string(endpoint), body, limit_);
        } catch (const HttpError&) {
            throw SyncError(std::string(kNoConnectionMessage));
        }
        if (response.status != kTooManyRequests || paused >= kBusyPatience) break;
        pause(kBusyPause);
    }
    if (response.status <= 0) throw SyncError(std::string(kNoConnectionMessage));
    // The service answers in UTF-8; anything else reads as no object at all.
    std::optional<Value> parsed;
    if (isValidUtf8(response.body)) parsed = readJson(response.body);
    Value answer = parsed && parsed->isMap() ? std::move(*parsed) : Value(ValueMap{});
    if (response.status >= 400) throw SyncError(errorMessageOf(answer, response.status));
    return answer;
}

std::string syncServiceUrl(const std::optional<std::string>& fromEnvironment) {
    if (fromEnvironment && !fromEnvironment->empty()) return *fromEnvironment;
    return MEDORA_DEFAULT_SYNC_URL;
}

void checkServiceUrl(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("https://") && url.size() > 8) return;
    if (startsWith("http://")) {
        std::string_view rest = url.substr(7);
        size_t end = rest.find_first_of("/?#");
        std::string_view host = rest.substr(0, end);
        if (size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
        // Strip the port; an IPv6 literal keeps its brackets.
        if (!host.empty() && host.front() == '[') {
            size_t close = host.find(']');
            host = close == std::string_view::npos ? std::string_view{} : host.substr(0, close + 1);
        } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
            host = host.substr(0, colon);
        }
        bool loopback = host == "localhost" || host == "[::1]" ||
                        (host.starts_with("127.") &&
                         host.find_first_not_of("0123456789.") == std::string_view::npos);
        if (loopback) return;
    }
    throw SyncError(std::string(kInsecureUrlMessage));
}

}  // namespace medora
