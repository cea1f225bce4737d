#pragma once
// The once-per-run question to the maker's download area: is there a version newer than this
// one? The version file is the download base URL + app id + ".version", plain text; the
// installer lies beside it as app id + "-setup.exe". Every failure (no connection, no answer
// within 6 seconds for the whole exchange, a status other than 200) simply finds nothing.
//
//   UpdateCheck updates(scheduler, http, downloadBaseUrl());
//   updates.onFinished = [&](const std::string&) { rebuildTitleBar(); };
//   const UpdateCheck::Result& r = updates.checkForUpdate("diagnostic-medora");
//   if (r.version) showUpdateButton(*r.version);   // nothing while pending

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace medora {

class HttpClient;
class Scheduler;

// The running version, "1.0.3".
std::string_view runningVersion();

// Whether `remote` is newer than `running`: each is split at every "." and "+", the first
// three parts read as decimal integers (a part that is not one, or a missing part, counts as
// 0) and compared in order.
bool isNewerVersion(std::string_view remote, std::string_view running);

// The download base URL: $MEDORA_DOWNLOAD_URL when set, else the build's setting. Empty (in
// either) turns the check off.
std::string downloadBaseUrl();
std::string versionFileUrl(const std::string& baseUrl, const std::string& appId);
std::string installerUrl(const std::string& baseUrl, const std::string& appId);

class UpdateCheck {
public:
    struct Result {
        bool pending = false;
        std::optional<std::string> version;  // the newer version, trimmed
    };
    static constexpr std::chrono::seconds kLimit{6};

    // An empty baseUrl turns the check off: every result is at once "nothing".
    UpdateCheck(Scheduler& scheduler, std::shared_ptr<HttpClient> http, std::string baseUrl);
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // The first call for an id starts the check; later calls return the same pending or
    // finished result. The exchange runs off the owner thread; the result is given up at
    // kLimit on the scheduler's clock, whatever the HTTP client does.
    const Result& checkForUpdate(const std::string& appId);
    const std::string& baseUrl() const { return baseUrl_; }
    // Called on the owner thread when a check finishes (found or not).
    std::function<void(const std::string& appId)> onFinished;

private:
    struct Check;
    void finish(const std::shared_ptr<Check>& check, std::optional<std::string> version);

    Scheduler& scheduler_;
    std::shared_ptr<HttpClient> http_;
    std::string baseUrl_;
    std::map<std::string, std::shared_ptr<Check>> checks_;
    // Results that arrive after this object went find it gone.
    std::shared_ptr<UpdateCheck*> self_;
};

}  // namespace medora
