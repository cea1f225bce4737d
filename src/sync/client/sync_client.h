#pragma once
// The conversation with the sync service: one POST per endpoint, a limit on the whole exchange,
// and every failure turned into the sentence the user sees.
//
//   SyncClient client(http, "https://sync.example/api/sync/");
//   Value state = client.call("state", writeStateRequest(credential));  // throws SyncError

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/value.h"
#include "l10n/translate.h"
#include "platform/http_client.h"

namespace medora {

inline constexpr std::string_view kNoConnectionMessage =
    "No connection. Sync will try again later.";
inline constexpr std::string_view kInsecureUrlMessage =
    "The sync service address must start with https:// (http:// only on this computer).";

inline constexpr std::string_view kNotFromMedoraMessage =
    translatable("The sync service gave an answer that is not from Medora.");

// An answer's body as UTF-8 by the charset its Content-Type names (UTF-8 when none; also
// Latin-1, Windows-1252 and UTF-16); nothing for an unknown charset or malformed bytes.
std::optional<std::string> decodeAnswerBody(std::string_view body, std::string_view contentType);

class SyncClient {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{30000};
    // A service that answers 429 (too many requests) is asked again after a pause, up to this
    // much pausing per call: a first sync of a large store makes more requests than a burst.
    static constexpr std::chrono::milliseconds kBusyPause{1000};
    static constexpr std::chrono::milliseconds kBusyPatience{120000};

    SyncClient(HttpClient& http, std::string baseUrl,
               std::chrono::milliseconds limit = kDefaultLimit);

    // The answer object (an empty object when the body is not one). Throws SyncError: no
    // answer within the limit, or a status of 400 or more (429 only once patience runs out).
    Value call(std::string_view endpoint, const std::string& body) const;
    const std::string& baseUrl() const { return baseUrl_; }

    // How the calling (background) thread waits before asking a busy service again.
    std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };

private:
    HttpClient& http_;
    std::string baseUrl_;
    std::chrono::milliseconds limit_;
};

// The service address: the environment's MEDORA_SYNC_URL when set, else the built-in one.
std::string syncServiceUrl(const std::optional<std::string>& fromEnvironment);
// Throws SyncError(kInsecureUrlMessage) unless https://, or http:// to the loopback (the
// account key travels in every request, so it must not cross a network in the clear).
void checkServiceUrl(std::string_view url);

}  // namespace medora
