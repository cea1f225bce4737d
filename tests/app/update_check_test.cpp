// The update check against a real HTTP server on 127.0.0.1 through libcurl: what each version
// file announces, that each app id is asked once per run, and that a server that never
// answers is given up at 6 seconds on the scheduler's manual clock, without sleeping.

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "app/update_check.h"
#include "manual_scheduler.h"
#include "platform/curl/curl_http_client.h"

namespace medora {
namespace {

// Timers on the manual clock; background work on real threads, whose results the test takes
// in on its own thread when it asks for them.
class ThreadedScheduler : public testing::ManualScheduler {
public:
    using ManualScheduler::ManualScheduler;
    // Each worker locks mutex_ and pushes into finished_ as its last act, so all of them are
    // joined before those members are destroyed. A request still waiting on the server holds the
    // test here until it ends.
    ~ThreadedScheduler() override {
        for (std::thread& t : threads_) t.join();
    }
    using ManualScheduler::runInBackground;
    // The work runs without the lock, so a slow request holds up nobody else. The done callback is
    // only queued, not called: UpdateCheck then gets its results on the test's thread, at the
    // moment the test picks.
    void runInBackground(std::function<void()> work, std::function<void()> done, Failed) override {
        threads_.emplace_back([this, work = std::move(work), done = std::move(done)] {
            work();
            std::lock_guard lock(mutex_);
            finished_.push_back(done);
            ready_.notify_all();
        });
    }
    // Waits for the next background job to end and runs what it hands back.
    void deliverNext() {
        std::unique_lock lock(mutex_);
        // The predicate also covers a job that ended before this wait began, whose notification
        // nobody heard. With no job started at all, the wait would not end.
        ready_.wait(lock, [this] { return !finished_.empty(); });
        auto done = std::move(finished_.front());
        finished_.pop_front();
        // Unlocked before the callback runs, so other workers can queue their results meanwhile.
        lock.unlock();
        // A job may come with an empty callback, and calling an empty std::function throws.
        if (done) done();
    }

private:
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // In the order the jobs ended, which need not be the order they were started.
    std::deque<std::function<void()>> finished_;
};

// Serves /downloads/<id>.version for each id in `files`; "hang" never answers until released.
class DownloadArea {
public:
    struct File {
        int status;
        std::string body;
    };
    // The route is registered and the port bound before the thread starts, so baseUrl() is right
    // as soon as the constructor returns.
    explicit DownloadArea(std::map<std::string, File> files) : files_(std::move(files)) {
        server_.Get(R"(/downloads/(.+)\.version)",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        const std::string id = request.matches[1];
                        {
                            std::unique_lock lock(mutex_);
                            // Counted before the wait below, so a request that gets no answer
                            // still counts.
                            ++requests_[id];
                            // Waiting gives up the mutex, so requests() and release() can still
                            // take it while a handler hangs.
                            if (id == "hang") released_.wait(lock, [this] { return release_; });
                        }
                        // Read without the lock: files_ does not change after construction.
                        auto file = files_.find(id);
                        if (file == files_.end()) return void(response.status = 404);
                        response.status = file->second.status;
                        response.set_content(file->second.body, "text/plain");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~DownloadArea() {
        // Released first: a handler still waiting for release_ would keep the server's thread from
        // ending, and the join below would hang.
        release();
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/downloads/";
    }
    int requests(const std::string& id) {
        std::lock_guard lock(mutex_);
        // An id nobody asked for counts as 0; the lookup inserts it, which is why the method is
        // not const.
        return requests_[id];
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a handler between its check and its wait cannot miss it. It stays
        // set: later requests for "hang" are answered at once.
        release_ = true;
        released_.notify_all();
    }

private:
    std::map<std::string, File> files_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::map<std::string, int> requests_;
};

// The parts compare as numbers, not text, so 1.0.10 is newer than 1.0.3. A missing or empty part
// counts as 0: "1.1" is 1.1.0 and newer, "1.0" is 1.0.0 and not, and "1..4" is 1.0.4. A fourth
// number or a build suffix changes nothing.
TEST(UpdateCheck, VersionsCompareByTheirFirstThreeNumbers) {
    struct Case {
        const char* remote;
        bool newer;
    } cases[] = {
        {"1.0.3", false},   {"1.0.3+7", false}, {"1.0.4", true},      {"1.0.4+12", true},
        {"1.1", true},      {"1.0", false},     {"2.0.0-beta", true}, {"1.0.2", false},
        {"0.9.9", false},   {"1.0.10", true},   {"", false},          {"abc", false},
        {"1.0.3.9", false}, {"1..4", true},     {"1.0.x", false},     {"1.1+x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isNewerVersion(c.remote, "1.0.3"), c.newer) << c.remote;
    EXPECT_EQ(runningVersion(), "1.0.3");
}

TEST(UpdateCheck, AnnouncesOnlyANewerVersionFromAGoodAnswer) {
    const std::map<std::string, DownloadArea::File> files = {
        {"same", {200, "1.0.3"}},
        {"build", {200, "1.0.3+7"}},
        {"patch", {200, "1.0.4"}},
        {"minor", {200, "1.1"}},
        {"short", {200, "1.0"}},
        {"beta", {200, "2.0.0-beta"}},
        {"newline", {200, "1.0.4\r\n"}},
        {"missing", {404, "9.9.9"}},
        {"error", {500, "9.9.9"}},
        {"binary", {200, "2.0\xff\xfe"}},
        {"long", {200, "2.0.0" + std::string(200, ' ') + "x"}},
    };
    // An empty entry means nothing is announced. The 404 and 500 answers carry a higher version to
    // show that the status decides, and "long" starts with a newer version but runs to 206
    // characters. A line end after the version is dropped.
    const std::map<std::string, std::optional<std::string>> expected = {
        {"same", {}},  {"build", {}},          {"patch", "1.0.4"},   {"minor", "1.1"},
        {"short", {}}, {"beta", "2.0.0-beta"}, {"newline", "1.0.4"}, {"missing", {}},
        {"error", {}}, {"binary", {}},         {"long", {}},
    };
    // Declared before the scheduler, so destroyed after it: the workers are joined while the
    // server still runs.
    DownloadArea area(files);
    ManualClock clock;
    ThreadedScheduler scheduler(clock);
    UpdateCheck updates(scheduler, std::make_shared<CurlHttpClient>(), area.baseUrl());
    std::vector<std::string> finished;
    updates.onFinished = [&](const std::string& id) { finished.push_back(id); };
    // One id at a time, so the job deliverNext() waits for is the one this id started.
    for (const auto& [id, version] : expected) {
        SCOPED_TRACE(id);
        // The first call starts the request; the second, after delivery, only reads the kept
        // result.
        EXPECT_TRUE(updates.checkForUpdate(id).pending);
        scheduler.deliverNext();
        const UpdateCheck::Result& result = updates.checkForUpdate(id);
        EXPECT_FALSE(result.pending);
        EXPECT_EQ(result.version, version);
        EXPECT_EQ(area.requests(id), 1);
        EXPECT_EQ(finished.back(), id);
    }
    // Asking again (a rebuilt title bar, a new language) sends nothing and keeps the result.
    EXPECT_EQ(updates.checkForUpdate("patch").version, "1.0.4");
    EXPECT_EQ(area.requests("patch"), 1);
    // The callback ran once for each id, also for those with nothing to announce.
    EXPECT_EQ(finished.size(), expected.size());
    // The clock never moved, so each timeout was cancelled by its answer and did not run out.
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST(UpdateCheck, AServerThatNeverAnswersIsGivenUpAtSixSeconds) {
    DownloadArea area({{"hang", {200, "9.9.9"}}});
    ManualClock clock;
    ThreadedScheduler scheduler(clock);
    UpdateCheck updates(scheduler, std::make_shared<CurlHttpClient>(), area.baseUrl());
    int finished = 0;
    updates.onFinished = [&](const std::string&) { ++finished; };
    ASSERT_TRUE(updates.checkForUpdate("hang").pending);
    // One millisecond short of the limit; the next step lands exactly on 6000.
    scheduler.advance(std::chrono::milliseconds(5999));
    EXPECT_TRUE(updates.checkForUpdate("hang").pending);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(updates.checkForUpdate("hang").pending);
    EXPECT_FALSE(updates.checkForUpdate("hang").version);
    EXPECT_EQ(finished, 1);
    // The answer that comes after all is not announced.
    area.release();
    // The worker ends only now, on real time. Its 9.9.9 is a good, newer answer, yet the timeout
    // has already settled the result.
    scheduler.deliverNext();
    EXPECT_FALSE(updates.checkForUpdate("hang").version);
    EXPECT_EQ(finished, 1);
    // Checked after delivery, when the request has surely reached the server. The calls made after
    // giving up did not ask again.
    EXPECT_EQ(area.requests("hang"), 1);
}

TEST(UpdateCheck, AnEmptyDownloadUrlTurnsTheCheckOff) {
    ManualClock clock;
    testing::QueuedScheduler scheduler(clock);
    UpdateCheck updates(scheduler, std::make_shared<CurlHttpClient>(), "");
    const UpdateCheck::Result& result = updates.checkForUpdate("diagnostic-medora");
    EXPECT_FALSE(result.pending);
    EXPECT_FALSE(result.version);
    // Neither a job nor a timer: the result is final from the first call.
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_EQ(scheduler.activeTimers(), 0u);

    // Unset and empty differ: unset gives the default address, while empty stays empty and so
    // turns the check off.
    struct Case {
        const char* environment;  // nullptr: unset
        std::string url;
    } cases[] = {
        {nullptr, "https://medora.app/downloads/"},
        {"http://127.0.0.1:9/downloads/", "http://127.0.0.1:9/downloads/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        if (c.environment)
            setenv("MEDORA_DOWNLOAD_URL", c.environment, 1);
        else
            unsetenv("MEDORA_DOWNLOAD_URL");
        EXPECT_EQ(downloadBaseUrl(), c.url);
    }
    // The environment belongs to the whole process, so the variable is cleared for the tests that
    // follow.
    unsetenv("MEDORA_DOWNLOAD_URL");
    EXPECT_EQ(versionFileUrl("https://medora.app/downloads/", "diagnostic-medora"),
              "https://medora.app/downloads/diagnostic-medora.version");
    EXPECT_EQ(installerUrl("https://medora.app/downloads/", "diagnostic-medora"),
              "https://medora.app/downloads/diagnostic-medora-setup.exe");
}

}  // namespace
}  // namespace medora
