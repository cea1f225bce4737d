/*
 * Asks once per app id whether a newer version is published and reports the outcome through a
 * Result and onFinished. checkForUpdate starts a time limit and a background request, and
 * whichever ends first settles the check in finish. Failures, time-outs and versions that are not
 * newer all end alike, with no version set. Callbacks reach the UpdateCheck through a weak
 * pointer, so it may be destroyed while a request is still running.
 */
#include "app/update_check.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "base/json.h"
#include "base/text.h"
#include "medora_download_url.h"
#include "platform/environment.h"
#include "platform/http_client.h"
#include "platform/scheduler.h"

namespace medora {

namespace {

constexpr size_t kMaxVersionBytes = 64;

// The first three parts of a version split at "." and "+"; parts that are not decimal
// integers count as 0.
std::array<long long, 3> versionNumbers(std::string_view version) {
    std::array<long long, 3> numbers{0, 0, 0};
    size_t part = 0;
    size_t start = 0;
    while (part < numbers.size() && start <= version.size()) {
        size_t end = version.find_first_of(".+", start);
        if (end == std::string_view::npos) end = version.size();
        const std::string_view text = version.substr(start, end - start);
        long long n = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole part must be consumed, so "3beta" counts as 0 and not as 3.
        if (ec == std::errc() && ptr == text.data() + text.size() && !text.empty())
            numbers[part] = n;
        ++part;
        start = end + 1;
    }
    return numbers;
}

}  // namespace

std::string_view runningVersion() {
    return MEDORA_VERSION;
}

// Parts compare as numbers from the left, so 1.10.0 is newer than 1.9.3 although it sorts lower as
// text. Versions with the same three numbers are not newer.
bool isNewerVersion(std::string_view remote, std::string_view running) {
    const auto a = versionNumbers(remote);
    const auto b = versionNumbers(running);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return false;
}

std::string downloadBaseUrl() {
    // Set but empty also turns it off, which environmentVariable reports as unset.
    if (const char* set = std::getenv("MEDORA_DOWNLOAD_URL")) return set;
    return MEDORA_DEFAULT_DOWNLOAD_URL;
}

// The parts are joined as they are, so the base URL must bring its own trailing separator.
std::string versionFileUrl(const std::string& baseUrl, const std::string& appId) {
    return baseUrl + appId + ".version";
}

std::string installerUrl(const std::string& baseUrl, const std::string& appId) {
    return baseUrl + appId + "-setup.exe";
}

// Shared by the map and both callbacks, so it stays alive for a callback that runs after the
// UpdateCheck is gone.
struct UpdateCheck::Check {
    std::string appId;
    Result result;
    std::optional<Scheduler::TimerId> timer;
};

UpdateCheck::UpdateCheck(Scheduler& scheduler, std::shared_ptr<HttpClient> http,
                         std::string baseUrl)
    : scheduler_(scheduler),
      http_(std::move(http)),
      baseUrl_(std::move(baseUrl)),
      self_(std::make_shared<UpdateCheck*>(this)) {}

// Clears the shared pointer first, so a late callback finds no object to call. Running requests
// are not stopped; they hold their own reference to the HTTP client.
UpdateCheck::~UpdateCheck() {
    *self_ = nullptr;
    for (auto& [id, check] : checks_)
        if (check->timer) scheduler_.cancelTimer(*check->timer);
}

const UpdateCheck::Result& UpdateCheck::checkForUpdate(const std::string& appId) {
    // A second call for the same app returns the first check's result, even if that one failed,
    // and starts no new request.
    if (auto found = checks_.find(appId); found != checks_.end()) return found->second->result;
    auto check = std::make_shared<Check>();
    check->appId = appId;
    checks_[appId] = check;
    // With no base URL or client the result stays not pending, and onFinished is not called.
    if (baseUrl_.empty() || !http_) return check->result;
    check->result.pending = true;

    std::weak_ptr<UpdateCheck*> weakSelf = self_;
    check->timer = scheduler_.startTimer(kLimit, false, [weakSelf, check] {
        // The timer has already fired, so its id is dropped before finish could try to cancel it.
        check->timer.reset();
        if (auto self = weakSelf.lock(); self && *self) (*self)->finish(check, std::nullopt);
    });
    // Carries the version from the background function to the one that reports it. The background
    // function touches neither the check nor the UpdateCheck.
    auto answer = std::make_shared<std::optional<std::string>>();
    scheduler_.runInBackground(
        [http = http_, url = versionFileUrl(baseUrl_, appId), answer] {
            try {
                HttpResponse response = http->get(url, kLimit);
                if (response.status != 200) return;
                std::string version = trim(response.body);
                // A version is short text: anything else is not a version file.
                if (version.size() > kMaxVersionBytes || !isValidUtf8(version)) return;
                // A version that is equal or older leaves the answer empty, just as a failed
                // request does.
                if (isNewerVersion(version, runningVersion())) *answer = std::move(version);
            } catch (const std::exception&) {
                // No connection, a time-out, an unreadable answer: nothing to announce.
            }
        },
        [weakSelf, check, answer] {
            if (auto self = weakSelf.lock(); self && *self) (*self)->finish(check, *answer);
        });
    return check->result;
}

void UpdateCheck::finish(const std::shared_ptr<Check>& check, std::optional<std::string> version) {
    // The first of the answer and the time limit decides; the other finds nothing to do.
    if (!check->result.pending) return;
    if (check->timer) {
        scheduler_.cancelTimer(*check->timer);
        check->timer.reset();
    }
    // The result is complete before onFinished runs, so a listener that reads it sees the final
    // state.
    check->result.pending = false;
    check->result.version = std::move(version);
    if (onFinished) onFinished(check->appId);
}

}  // namespace medora
