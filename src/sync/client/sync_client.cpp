/*
 * Posts a body to an endpoint of the sync service and returns the parsed answer object, or throws
 * a SyncError with a message to show. SyncClient::call repeats the request while the service is
 * busy, converts the answer's bytes to UTF-8 by the declared charset, parses them as JSON and only
 * then judges the status. The address is chosen and checked by separate functions, which run
 * before a client is built because call() uses its base address as given.
 */
#include "sync/client/sync_client.h"

#include "base/json.h"
#include "base/utf8.h"
#include "medora_sync_url.h"
#include "sync/sync_error.h"
#include "sync/sync_messages.h"

namespace medora {
namespace {

// The charset parameter of a Content-Type, lowered; empty when there is none.
std::string charsetOf(std::string_view contentType) {
    std::string lowered;
    for (char c : contentType)
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lowered.find("charset=");
    if (at == std::string::npos) return {};
    // 8 is the length of "charset=". From text/html; Charset="UTF-8"; x=1 this takes "utf-8"; x=1
    // with its quotes, and the steps below cut it to utf-8.
    std::string value = lowered.substr(at + 8);
    if (!value.empty() && value.front() == '"') {
        value.erase(0, 1);
        value = value.substr(0, value.find('"'));
    }
    value = value.substr(0, value.find_first_of("; \t"));
    return value;
}

// Windows-1252 in 0x80..0x9F; the rest of the byte range is Latin-1. Unassigned bytes stay
// their C1 control.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
    // With an even size, unit(i) can read both of its bytes at every step of the loop.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        auto unit = [&](size_t at) -> char32_t {
            auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
            auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
            return static_cast<char32_t>(hi << 8 | lo);
        };
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
            // over the low half keeps the loop from taking it for a lone surrogate, which is
            // refused.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::optional<std::string> decodeAnswerBody(std::string_view body, std::string_view contentType) {
    std::string charset = charsetOf(contentType);
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii" ||
        charset == "ascii") {
        // A byte-order mark is no part of the text and would otherwise stand before the JSON.
        if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
        if (!isValidUtf8(body)) return std::nullopt;
        if (charset.find("ascii") != std::string::npos)
            for (char c : body)
                if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        return std::string(body);
    }
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "l1" ||
        charset == "windows-1252" || charset == "cp1252") {
        bool windows = charset == "windows-1252" || charset == "cp1252";
        std::string out;
        for (char c : body) {
            auto b = static_cast<unsigned char>(c);
            // Byte 0x80 becomes U+20AC in Windows-1252 but U+0080 in Latin-1; from 0xA0 up the
            // byte is the code point in both. Each byte has a mapping, so this branch cannot fail.
            char32_t u = windows && b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
            appendUtf8(out, u);
        }
        return out;
    }
    if (charset == "utf-16le") return decodeUtf16(body, false);
    if (charset == "utf-16be") return decodeUtf16(body, true);
    if (charset == "utf-16") {
        // The byte-order mark decides; without one, big-endian.
        if (body.starts_with("\xFF\xFE")) return decodeUtf16(body.substr(2), false);
        if (body.starts_with("\xFE\xFF")) return decodeUtf16(body.substr(2), true);
        return decodeUtf16(body, true);
    }
    return std::nullopt;
}

SyncClient::SyncClient(HttpClient& http, std::string baseUrl, std::chrono::milliseconds limit)
    : http_(http), baseUrl_(std::move(baseUrl)), limit_(limit) {
    if (!baseUrl_.empty() && baseUrl_.back() != '/') baseUrl_ += '/';
}

Value SyncClient::call(std::string_view endpoint, const std::string& body) const {
    constexpr int kTooManyRequests = 429;
    HttpResponse response;
    // Counts only the pauses, not the time spent in requests. With 1000 ms steps and 120000 ms of
    // patience, a service that stays busy gets 121 requests with 120 pauses between them; the last
    // 429 then falls through to the status check below.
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
    std::optional<Value> parsed;
    if (std::optional<std::string> text = decodeAnswerBody(response.body, response.contentType))
        parsed = readJson(*text);
    bool isObject = parsed && parsed->isMap();
    // An unreadable body becomes an empty object, so an error page in HTML still reaches
    // errorMessageOf with its status. That is why the status is judged before the missing object.
    Value answer = isObject ? std::move(*parsed) : Value(ValueMap{});
    if (response.status >= 400) throw SyncError(errorMessageOf(answer, response.status));
    // A success that is no JSON object is someone else speaking (a captive portal, a proxy).
    if (!isObject) throw SyncError(std::string(kNotFromMedoraMessage));
    return answer;
}

std::string syncServiceUrl(const std::optional<std::string>& fromEnvironment) {
    // A variable that is set but empty counts as not set.
    if (fromEnvironment && !fromEnvironment->empty()) return *fromEnvironment;
    return MEDORA_DEFAULT_SYNC_URL;
}

void checkServiceUrl(std::string_view url) {
    // Only the address is lowered, so a prefix passed in must already be lower case.
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("https://") && url.size() > 8) return;
    if (startsWith("http://")) {
        std::string_view rest = url.substr(7);
        // Cutting at the path, query or fragment comes first, so an @ or a colon further along
        // cannot be mistaken for part of the host.
        size_t end = rest.find_first_of("/?#");
        std::string_view host = rest.substr(0, end);
        if (size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
        // Strip the port; an IPv6 literal keeps its brackets.
        if (!host.empty() && host.front() == '[') {
            // Without a closing bracket the host becomes empty, which matches no loopback form.
            size_t close = host.find(']');
            host = close == std::string_view::npos ? std::string_view{} : host.substr(0, close + 1);
        } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
            host = host.substr(0, colon);
        }
        // The digits-and-dots test refuses a name such as 127.0.0.1.example.com, which merely
        // begins like a loopback address.
        bool loopback = host == "localhost" || host == "[::1]" ||
                        (host.starts_with("127.") &&
                         host.find_first_not_of("0123456789.") == std::string_view::npos);
        if (loopback) return;
    }
    throw SyncError(std::string(kInsecureUrlMessage));
}

}  // namespace medora
