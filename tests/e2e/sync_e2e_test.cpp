// Two devices with two data folders keep the same records through a real medora-sync-server
// on 127.0.0.1, over libcurl. The devices' clocks are manual; the server's is its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/json.h"
#include "lab/lab_definition.h"
#include "memory_secure_store.h"
#include "platform/curl/curl_http_client.h"
#include "store/json_folder_backend.h"
#include "sync/client/sync_controller.h"
#include "sync/client/sync_engine.h"
#include "sync_server_process.h"
#include "test_support.h"

namespace medora::testing {
namespace {

// Checks record sync end to end: Device objects with their own folder, clock, key store and HTTP
// client talk to a server process that SyncEndToEnd starts for each test. A change made on a
// device stays local until enable or syncNow runs, and the results are then read from the stores,
// the state file or the outcome. Devices exchange records through the server, so the order of the
// syncNow calls decides who pushes first and who has to run again to see it. CannedServer stands
// in for a failing service, Peer speaks the protocol without an engine, and cli drives the
// command-line program.
constexpr const char* kPassword = "lab sync password";
// An hour is 3,600,000,000 microseconds, more than a 32-bit int can hold. The LL on the first
// factor makes the whole product 64-bit.
constexpr int64_t kHourMicros = 3600LL * 1000 * 1000;

// A listener on the loopback that answers every connection with fixed bytes, or never.
class CannedServer {
public:
    explicit CannedServer(std::optional<std::string> answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is still zero, so the kernel picks a free one and test runs side by
        // side do not collide. getsockname below reads the chosen port back for url().
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Silent: the kernel completes the handshake, nobody ever reads or answers.
        if (answer_) thread_ = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        // The flag is set before the socket is shut down, so the loop in serve() ends whether the
        // thread is between two connections or waiting in accept, which the shutdown wakes on
        // Linux. The join has to follow: destroying a std::thread that is still joinable ends the
        // process. A silent server has no thread, hence the joinable check.
        stopping_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/sync/"; }

private:
    // Serves one connection at a time on the background thread and returns once accept fails,
    // which is how the destructor ends it. It runs only when answer_ holds a value, so the
    // dereferences below need no check.
    void serve() {
        while (!stopping_) {
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // Read the head and the body the length announces, then answer.
            while (true) {
                // The request is read to its end before the answer goes out, because closing a TCP
                // socket with unread input can reset the connection and lose the answer on its way
                // to the client.
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
                size_t head = request.find("\r\n\r\n");
                if (head == std::string::npos) continue;
                size_t at = request.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", so the number starts right behind it;
                // stoul stops at the line end. A request without that header counts as having no
                // body.
                size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                // The 4 is the blank line that closes the head. With the head ending at offset 100
                // and a length of 20, the request is complete at 124 bytes.
                if (request.size() >= head + 4 + length) break;
            }
            // MSG_NOSIGNAL turns a write to a client that has already hung up into an error
            // return; otherwise SIGPIPE would end the whole test program.
            send(client, answer_->data(), answer_->size(), MSG_NOSIGNAL);
            close(client);
        }
    }
    std::optional<std::string> answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Counts the push requests and their sizes on their way to the real client.
class CountingHttp : public HttpClient {
public:
    // Forwards every request unchanged and only looks into the bodies of pushes. The count is
    // taken before the call, so a push that fails on the way is recorded too.
    HttpResponse post(const std::string& url, const std::string& body,
                      std::chrono::milliseconds limit) override {
        if (url.ends_with("/push")) {
            size_t items = 0;
            // Counts how often the member name "k" occurs in the body, taking one occurrence per
            // pushed item, without parsing the JSON. Searching on from at + 1 keeps the same match
            // from being found twice.
            for (size_t at = body.find("\"k\":"); at != std::string::npos;
                 at = body.find("\"k\":", at + 1))
                ++items;
            pushes.push_back(items);
        }
        return curl.post(url, body, limit);
    }
    HttpResponse get(const std::string& url, std::chrono::milliseconds limit) override {
        return curl.get(url, limit);
    }
    CurlHttpClient curl;
    // One entry per push request, in the order sent. Entries pile up from enable() onwards, so a
    // test clears the list just before the run it wants to measure.
    std::vector<size_t> pushes;
};

// The test definition plus one table that plain devices do not have. Giving it to one device and
// testDefinition() to another plays a newer and an older program on the same cloud copy.
AppDefinition withGhosts() {
    AppDefinition definition = testDefinition();
    TableDef ghosts;
    ghosts.key = "ghosts";
    ghosts.pluralLabel = "Ghosts";
    ghosts.singularLabel = "Ghost";
    ghosts.fields.push_back(FieldDef{.key = "name", .label = "Name"});
    definition.tables.push_back(ghosts);
    return definition;
}

// One installation of the program with everything it keeps. The folder, clock, secrets and HTTP
// client live as long as the object, while the app, state file, engine and controller are rebuilt
// by reopen() or restart() to play a new process.
class Device {
public:
    Device(std::string url, std::string account, AppDefinition definition = testDefinition(),
           std::chrono::milliseconds limit = SyncClient::kDefaultLimit)
        : url_(std::move(url)),
          account_(std::move(account)),
          limit_(limit),
          definition_(std::move(definition)) {
        // The clock starts at the real time, near the server's own, and from then on moves only
        // when a test sets it. The members declared last, such as url_ and limit_, are already set
        // when this body runs, so reopen() can use them.
        clock.setMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
        reopen();
    }
    // A new process on the same data folder: the store is read from disk again.
    void reopen() {
        // Taken down from the user to the used: the controller was built on the app and the
        // engine, the engine on the state file. The secrets are left alone, so a device that had
        // sync on finds its keys again after reopening.
        sync.reset();
        engine.reset();
        file.reset();
        app = makeApp(definition_, clock, scheduler, dir.path());
        app->loadAll();
        // The state file sits in the same folder as the app's tables. The cast to a reference
        // throws std::bad_cast if makeApp ever returns another kind of backend, so the test fails
        // at once.
        file = std::make_unique<DataFolderStateFile>(
            dynamic_cast<JsonFolderBackend&>(app->backend()).folder());
        restart();
    }
    // Reads the file afresh on each call, so it shows what the engine has written and not what it
    // holds in memory. Before the first write an empty object stands in, which gives a state with
    // its defaults.
    SyncState state() const { return SyncState::fromJson(file->read().value_or("{}")); }
    // The keys this device keeps, as another program holding the password would derive them.
    SyncKeys keys() const {
        // Works only after sync has been turned on: at() throws when the secure store has no such
        // entry. The entry is JSON with both keys in base64, "k" for the content key and "m" for
        // the blinding key.
        Value entry = *readJson(secrets.entries.at(std::string(kSyncKeysEntry)));
        SyncKeys keys;
        Bytes k = *SyncCrypto::fromBase64(entry.asMap().get("k").asText());
        Bytes m = *SyncCrypto::fromBase64(entry.asMap().get("m").asText());
        std::copy(k.begin(), k.end(), keys.contentKey.begin());
        std::copy(m.begin(), m.end(), keys.blindingKey.begin());
        return keys;
    }
    // A new start of the program: the engine's revision counter begins again.
    void restart() {
        // The controller goes first because it was built on the engine that the next line
        // replaces. The app and its unsaved-to-service changes stay, and the new engine has to
        // pick up its position from the state file.
        sync.reset();
        // The manual clock counts microseconds and the engine is given milliseconds, hence the
        // division by 1000. Revisions in the tests below are compared in milliseconds for the same
        // reason.
        engine = std::make_unique<SyncEngine>(
            SyncEngineSetup{app->definition().id, *file, secrets, http, url_,
                            [this] { return clock.nowMicros() / 1000; }, limit_, account_});
        sync = std::make_unique<SyncController>(*app, *engine);
        sync->start();
    }
    std::optional<std::string> enable(const std::string& password = kPassword, bool reset = false) {
        // The preset text makes a callback that did not run show up as an error, since nullopt is
        // what success looks like. The lambda writes to a local by reference, so the callback must
        // come before enableSync returns.
        std::optional<std::string> error = "not called";
        sync->enableSync(password, reset, [&](std::optional<std::string> e) { error = e; });
        return error;
    }
    // With default options a run holds back a mass deletion; a test that wants it sent passes
    // allowDeletions. As in enable(), the preset error reveals a callback that did not come.
    SyncOutcome syncNow(SyncRunOptions options = {}) {
        SyncOutcome outcome;
        outcome.error = "not run";
        sync->syncNow(options, [&](const SyncOutcome& o) { outcome = o; });
        return outcome;
    }
    RecordPtr add(const std::string& name) {
        return app->saveRecord(*app->newRecord(app->definition().tableByKey("people")),
                               {{"name", name}});
    }
    void rename(const std::string& id, const std::string& name) {
        app->saveRecord(*app->store().getRecord("people", id), {{"name", name}});
    }
    // The marker for a missing record keeps a deleted person apart from one whose name is empty.
    std::string nameOf(const std::string& id) const {
        RecordPtr r = app->store().getRecord("people", id);
        return r ? textOf(*r, "name") : "<none>";
    }
    // Keyed by id, so comparing the maps of two devices checks ids and names together, whatever
    // order their stores list the records in.
    std::map<std::string, std::string> people() const {
        std::map<std::string, std::string> out;
        for (const RecordPtr& r : app->store().recordsOf("people")) out[r->id] = textOf(*r, "name");
        return out;
    }

    // Members are destroyed from the last to the first, so the controller, engine and state file
    // go before the app, and the folder goes last, when nothing writes to it any more. Keep this
    // order when adding members.
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<AppController> app;
    MemorySecureStore secrets;
    CountingHttp http;
    std::unique_ptr<DataFolderStateFile> file;
    std::unique_ptr<SyncEngine> engine;
    std::unique_ptr<SyncController> sync;

private:
    std::string url_;
    std::string account_;
    std::chrono::milliseconds limit_;
    AppDefinition definition_;
};

// Gives each test a fresh database, a running server and one account. The devices of a test join
// the same cloud copy because they are built with the same url and account.
class SyncEndToEnd : public ::testing::Test {
protected:
    SyncEndToEnd() {
        account = server.addAccount("lab");
        server.start();
    }
    TempDir serverDir;
    // Built from serverDir, so it has to be declared after it; this also ends the server before
    // its folder is removed.
    ServerProcess server{serverDir.file("sync.db")};
    std::string account;
};

TEST_F(SyncEndToEnd, TwoDevicesKeepTheSameRecords) {
    Device a(server.url(), account);
    for (int i = 0; i < 5; ++i) a.add("Patient " + std::to_string(i));
    // A counts to 40 and B to 50 before they meet. The larger value has to win in both directions:
    // B keeps 50 when it joins, and A is raised to 50 by its later runs.
    a.app->change([](RecordStore& s) { s.setCounter("people", 40); });
    ASSERT_EQ(a.enable(), std::nullopt);

    Device b(server.url(), account);
    b.app->change([](RecordStore& s) { s.setCounter("people", 50); });
    ASSERT_EQ(b.enable(), std::nullopt);
    // The first join takes everything: five people, settings and counters.
    EXPECT_EQ(b.people(), a.people());
    EXPECT_EQ(b.app->store().counter("people"), 50);  // counters never go down

    // An edit on each side, a deletion each way.
    auto ids = a.people();
    // The map is sorted by id, so these are four different people in id order, not necessarily in
    // the order they were added.
    auto it = ids.begin();
    std::string first = (it++)->first, second = (it++)->first, third = (it++)->first,
                fourth = (it++)->first;
    a.rename(first, "Edited on A");
    b.rename(second, "Edited on B");
    a.app->deleteRecord(*a.app->store().getRecord("people", third));
    b.app->deleteRecord(*b.app->store().getRecord("people", fourth));
    // Three runs are needed: A sends its changes, B takes them and sends its own, and A runs again
    // to fetch those. One deletion on each side leaves 5 - 2 = 3 people.
    ASSERT_FALSE(a.syncNow().error);
    ASSERT_FALSE(b.syncNow().error);
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_EQ(a.people(), b.people());
    EXPECT_EQ(a.nameOf(first), "Edited on A");
    EXPECT_EQ(a.nameOf(second), "Edited on B");
    EXPECT_EQ(a.people().size(), 3u);
    EXPECT_EQ(a.app->store().counter("people"), 50);

    // 151 changes go in two pushes.
    std::vector<RecordPtr> many;
    for (int i = 0; i < 151; ++i)
        many.push_back(a.app->newRecord(a.app->definition().tableByKey("people"),
                                        {{"name", "Bulk " + std::to_string(i)}}));
    a.app->putRecords(many);
    // Forgets the pushes made so far, so that the list below holds this run's requests alone: 150
    // items in the first and the remaining 1 in the second.
    a.http.pushes.clear();
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_EQ(a.http.pushes, (std::vector<size_t>{150, 1}));
    SyncOutcome pulled = b.syncNow();
    EXPECT_EQ(pulled.applied, 151u);
    EXPECT_EQ(b.people(), a.people());
}

TEST_F(SyncEndToEnd, ALaterEditWinsWhateverTheClocksDo) {
    Device a(server.url(), account);
    RecordPtr record = a.add("Original");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);

    // B's clock runs an hour behind; A edits first, B later: B's edit wins.
    b.clock.setMicros(b.clock.nowMicros() - kHourMicros);
    a.rename(record->id, "A, earlier");
    ASSERT_FALSE(a.syncNow().error);
    b.rename(record->id, "B, later");
    ASSERT_FALSE(b.syncNow().error);
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_EQ(a.nameOf(record->id), "B, later");

    // A runs three hours ahead, syncs, then its clock is put right and the program starts
    // again: its next edit still gets a higher revision and reaches every device.
    a.clock.setMicros(a.clock.nowMicros() + 3 * kHourMicros);
    a.rename(record->id, "A, clock ahead");
    ASSERT_FALSE(a.syncNow().error);
    a.clock.setMicros(a.clock.nowMicros() - 3 * kHourMicros);
    // Only the program restarts; the state file stays. The new engine must learn from it that A
    // has already used a revision about three hours ahead of the corrected clock.
    a.restart();
    a.rename(record->id, "A, clock put right");
    SyncOutcome corrected = a.syncNow();
    ASSERT_FALSE(corrected.error);
    EXPECT_TRUE(a.state().adopt.empty());
    // In milliseconds. The revision was made with the clock three hours ahead, so it must still be
    // more than two hours past the corrected time; the hour between them is slack. An engine
    // starting again from the clock alone would fail here.
    EXPECT_GT(a.state().revision, a.clock.nowMicros() / 1000 + 2 * kHourMicros / 1000);

    // A state from a version that kept no revision: the service refuses the edit as older than
    // A's own, says how old, and A pushes again above it instead of taking its old copy back.
    SyncState forgetful = a.state();
    // The state is changed in the file and not in the running engine, so the restart has to come
    // after the write and before the rename for the edit to be made from the old state.
    forgetful.revision = 0;
    a.file->write(forgetful.toJson());
    a.restart();
    a.rename(record->id, "A, after an old state");
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_TRUE(a.state().adopt.empty());
    // The first round carries A's edit to B. The second gives an older copy the chance to come
    // back, which a single round would not show.
    for (int run = 0; run < 2; ++run) {
        ASSERT_FALSE(b.syncNow().error);
        ASSERT_FALSE(a.syncNow().error);
    }
    EXPECT_EQ(a.nameOf(record->id), "A, after an old state");
    EXPECT_EQ(b.nameOf(record->id), "A, after an old state");
}

TEST_F(SyncEndToEnd, ATableTheDefinitionLacksIsCountedButNotStored) {
    Device a(server.url(), account, withGhosts());
    a.app->saveRecord(*a.app->newRecord(a.app->definition().tableByKey("ghosts")),
                      {{"name", "Boo"}});
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    SyncState state = SyncState::fromJson(*b.file->read());
    bool shadowed = false;
    // Shadow keys have the form table/id, so the prefix with its slash picks out this one table. B
    // has taken note of the item although it has no table to put it in.
    for (const auto& [key, digest] : state.shadow)
        shadowed |= std::string_view(key).starts_with("ghosts/");
    EXPECT_TRUE(shadowed);
    EXPECT_EQ(b.app->store().countOf("ghosts"), 0u);
}

TEST_F(SyncEndToEnd, APasswordChangedElsewhereTurnsTheOtherDeviceOff) {
    Device a(server.url(), account);
    a.add("Someone");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    // The true asks for a reset: the cloud copy is set up again under the new password. B still
    // holds keys for the old one and finds out at its next run.
    ASSERT_EQ(a.enable("another password", true), std::nullopt);
    SyncOutcome outcome = b.syncNow();
    EXPECT_EQ(outcome.error,
              "The sync password was changed on another device. Turn sync on again with the new "
              "password.");
    EXPECT_FALSE(b.sync->isOn());
    // Turning sync off leaves the local records in place. The next call uses the default password,
    // now the old one, and must be refused; the new password then lets B back in.
    EXPECT_EQ(b.people().size(), 1u);
    EXPECT_EQ(b.enable(), "That is not the sync password set on your other device.");
    EXPECT_EQ(b.enable("another password"), std::nullopt);
}

TEST_F(SyncEndToEnd, NoAnswerMeansTryAgainLaterAndNothingIsLost) {
    Device a(server.url(), account);
    a.add("Kept");
    ASSERT_EQ(a.enable(), std::nullopt);
    a.add("Made while the service is down");
    server.stop();
    SyncOutcome down = a.syncNow();
    EXPECT_EQ(down.error, "No connection. Sync will try again later.");
    EXPECT_TRUE(a.sync->isOn());
    EXPECT_EQ(a.people().size(), 2u);

    // The server has to return on the same port, because the device keeps the url it was built
    // with. No restart of the device is needed: its next run sends what was added while the
    // service was down.
    server.start(server.port());
    SyncOutcome back = a.syncNow();
    EXPECT_FALSE(back.error);
    // rfind with position 0 matches only at the very start, so it is a prefix test. The text that
    // follows is left out because it changes from run to run.
    EXPECT_EQ(a.sync->statusText().rfind("Sync is on. Last synced", 0), 0u);
}

TEST_F(SyncEndToEnd, ServiceFailuresBecomeTheirSentences) {
    struct Case {
        std::optional<std::string> answer;  // nothing: accepts and never answers
        std::string error;
    };
    // The three ways to fail differ in what the service says: nothing at all, a JSON body whose
    // error text is shown as it stands, and an empty body, for which the sentence is made from the
    // status code. The announced length of 25 must match the JSON body; change both together.
    const Case cases[] = {
        {std::nullopt, "No connection. Sync will try again later."},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
         "Content-Length: 25\r\nConnection: close\r\n\r\n{\"error\":\"Database busy\"}",
         "Database busy"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "Sync failed (500)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        CannedServer canned(c.answer);
        // The limit is short here so the silent service does not hold the test for 30 s.
        Device d(canned.url(), account, testDefinition(), std::chrono::milliseconds(300));
        EXPECT_EQ(d.enable(), c.error);
        // A first contact that fails must leave sync off, so a device cannot be left half joined.
        EXPECT_FALSE(d.sync->isOn());
    }
}

TEST_F(SyncEndToEnd, AMassDeletionStopsBeforePushingUntilConfirmed) {
    Device a(server.url(), account);
    std::vector<RecordPtr> records, tests;
    for (int i = 0; i < 40; ++i) {
        records.push_back(a.app->newRecord(a.app->definition().tableByKey("people"),
                                           {{"name", "P" + std::to_string(i)}}));
        tests.push_back(a.app->newRecord(a.app->definition().tableByKey("tests"),
                                         {{"name", "T" + std::to_string(i)}}));
    }
    a.app->putRecords(records);
    a.app->putRecords(tests);
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);

    // Deletes 30 of 40 people and 25 of 40 tests in one change, enough in both tables for the run
    // to hold the deletions back.
    a.app->change([&](RecordStore& s) {
        for (int i = 0; i < 30; ++i) s.removeRecord("people", records[i]->id);
        for (int i = 0; i < 25; ++i) s.removeRecord("tests", tests[i]->id);
    });
    RecordPtr unrelated = a.add("Booked meanwhile");
    SyncOutcome held = a.syncNow();
    // A held run reports an error and yet has sent the rest. That is why B's next run brings the
    // newly added person but loses nobody: 40 + 1 = 41 people and still 40 tests.
    EXPECT_TRUE(held.deletionsHeld);
    ASSERT_TRUE(held.error);
    // Every table and its count; the rest of the run went through.
    EXPECT_EQ(held.error->rfind("This sync would delete 30 people, 25 tests on your other "
                                "devices. These deletions were not sent; the other changes were.",
                                0),
              0u)
        << *held.error;
    EXPECT_EQ(a.sync->statusText(), *held.error);
    EXPECT_FALSE(b.syncNow().error);
    EXPECT_EQ(b.people().size(), 41u);
    EXPECT_EQ(b.app->store().countOf("tests"), 40u);
    EXPECT_EQ(b.nameOf(unrelated->id), "Booked meanwhile");

    SyncRunOptions confirmed;
    // The permission is passed with this one run and is not a setting. Now the held deletions go
    // out, leaving 41 - 30 = 11 people and 40 - 25 = 15 tests on B.
    confirmed.allowDeletions = true;
    EXPECT_FALSE(a.syncNow(confirmed).error);
    EXPECT_FALSE(b.syncNow().error);
    EXPECT_EQ(b.people().size(), 11u);
    EXPECT_EQ(b.app->store().countOf("tests"), 15u);
}

TEST_F(SyncEndToEnd, AServiceDatabaseReplacedByAnOlderCopyIsDetected) {
    Device a(server.url(), account);
    a.add("Before the backup");
    ASSERT_EQ(a.enable(), std::nullopt);
    namespace fs = std::filesystem;
    // The database with its write-ahead log, as a file-level backup takes it.
    auto copyDatabase = [&](const std::string& from, const std::string& to) {
        // In write-ahead mode SQLite keeps recent commits in the -wal file, so the main file alone
        // could miss some. The old target is removed first even when the source has no such file,
        // so a leftover log is not paired with another database.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(serverDir.file(to + suffix));
            if (fs::exists(serverDir.file(from + suffix)))
                fs::copy_file(serverDir.file(from + suffix), serverDir.file(to + suffix));
        }
    };
    // The server is stopped around each copy so that the files do not change while they are read
    // or replaced, and it comes back on the port that the device knows.
    server.stop();
    copyDatabase("sync.db", "backup.db");
    server.start(server.port());
    a.add("After the backup");
    ASSERT_FALSE(a.syncNow().error);

    server.stop();
    copyDatabase("backup.db", "sync.db");
    server.start(server.port());
    // A has already synced past the point where the backup was taken. It must notice that the
    // service is behind, report it without failing, and send its records again, which is what lets
    // B receive both below.
    SyncOutcome outcome = a.syncNow();
    EXPECT_FALSE(outcome.error) << *outcome.error;
    EXPECT_TRUE(outcome.serverLostChanges);
    ASSERT_TRUE(a.sync->lastNotice());
    EXPECT_EQ(a.sync->lastNotice()->rfind("The sync service has lost changes", 0), 0u);

    // A device joining now gets both records.
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    EXPECT_EQ(b.people(), a.people());
}

struct CliRun {
    int code;
    std::string out;
};

// Runs the program through the shell and collects its whole output. The error stream is merged in
// so that messages can be searched too, and the empty input gives a prompt an end of file instead
// of leaving it waiting. The arguments go in as written, so a value with spaces must arrive
// already quoted.
CliRun cli(const std::string& folder, const std::string& args, const std::string& env) {
    std::string command =
        env + " " + MEDORA_CLI_PATH + " --data-dir " + folder + " " + args + " 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose returns a wait status, not the exit code: a program that exits with 1 gives 256 on
    // Linux, from which WEXITSTATUS takes the 1.
    int status = pclose(pipe);
    return {WEXITSTATUS(status), out};
}

// Another program holding the keys speaks to the service directly.
class Peer {
public:
    Peer(std::string url, std::string account)
        : client_(http_, std::move(url)),
          credential_{std::move(account), "peer-device-aaaaaaaaaaaaaaaa", "test-app"} {}
    // Builds one item as a device would: the record key is blinded, and the readable key and the
    // record's JSON, kept as a string, are sealed together. Passing no JSON makes the item a
    // deletion, with a null in place of the text. The text is not checked, so tests can send
    // records that do not fit.
    PushAnswer push(const SyncKeys& keys, const std::string& key, std::optional<std::string> json,
                    int64_t rev) {
        ValueMap plain;
        plain.set("key", key);
        plain.set("json", json ? Value(*json) : Value());
        PushItem item{SyncCrypto::blindRecordKey(keys, key), rev, !json,
                      SyncCrypto::sealText(keys, writeJson(Value(std::move(plain))))};
        return readPushAnswer(client_.call("push", writePushRequest(credential_, {item})));
    }
    StateAnswer state() {
        return readStateAnswer(client_.call("state", writeStateRequest(credential_)));
    }
    // A request body as a peer that knows only the common protocol writes it.
    Value callRaw(std::string_view endpoint, ValueMap members) {
        // Puts the three credential members in front and adds the caller's members as they are, so
        // a request carries nothing that the caller did not name.
        ValueMap body;
        body.set("account", credential_.account);
        body.set("device", credential_.device);
        body.set("app", credential_.app);
        for (auto& [key, value] : members) body.set(std::string_view(key), value);
        return client_.call(endpoint, writeJson(Value(std::move(body))));
    }

private:
    // Declared before the client, which is built on it in the constructor's initialiser list;
    // members are set up in the order of declaration.
    CurlHttpClient http_;
    SyncClient client_;
    SyncCredential credential_;
};

TEST_F(SyncEndToEnd, ADamagedTablePushesNoDeletionsUntilItIsBack) {
    Device a(server.url(), account);
    for (int i = 0; i < 10; ++i) a.add("Patient " + std::to_string(i));
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    ASSERT_EQ(b.people().size(), 10u);

    namespace fs = std::filesystem;
    // The undamaged file is set aside first and put back further down. Both the damage and the
    // repair are done behind the app's back, so each takes effect only at the following reopen().
    const std::string file = a.dir.file("people.json.json");
    fs::copy_file(file, a.dir.file("people.saved"));
    // The run that finds the damage, and a later process, which finds the table empty.
    { std::ofstream(file) << "[{\"id\": broken"; }
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE(process);
        a.reopen();
        // Locally the table now looks as if all ten people had been deleted. The run must not pass
        // that on, which the count of 10 on B checks.
        ASSERT_EQ(a.people().size(), 0u);
        a.clock.setMicros(a.clock.nowMicros() + kHourMicros);  // record ids follow the clock
        a.app->saveRecord(*a.app->newRecord(a.app->definition().tableByKey("tests")),
                          {{"name", "Test " + std::to_string(process)}});
        ASSERT_FALSE(a.syncNow().error);
        // The mark is kept in the state file, so it is still there in the second pass, when a new
        // process has opened the folder.
        EXPECT_EQ(a.state().aside, std::vector<std::string>{"people"});
        ASSERT_FALSE(b.syncNow().error);
        EXPECT_EQ(b.people().size(), 10u);
        // Unrelated changes still go through.
        EXPECT_EQ(b.app->store().countOf("tests"), process + 1u);
    }

    // The file put back: the table is whole again, deletions flow as before.
    fs::remove(file);
    // copy_file without options fails when the target exists, so whatever now stands in the
    // damaged file's place is removed first.
    fs::copy_file(a.dir.file("people.saved"), file);
    a.reopen();
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_TRUE(a.state().aside.empty());
    EXPECT_EQ(a.people(), b.people());
    // An ordinary deletion after the repair shows that the table is no longer held back: this one
    // has to reach B.
    std::string gone = a.people().begin()->first;
    a.app->deleteRecord(*a.app->store().getRecord("people", gone));
    ASSERT_FALSE(a.syncNow().error);
    ASSERT_FALSE(b.syncNow().error);
    EXPECT_EQ(b.nameOf(gone), "<none>");

    // Damaged again, then confirmed in a later process: the deletions go.
    { std::ofstream(file) << "not json"; }
    a.reopen();
    ASSERT_FALSE(a.syncNow().error);
    // The run before this recorded the damage; this process has only the state file to know it by.
    // With allowDeletions given, the missing records count as deleted after all, the mark is
    // cleared, and B ends with no people.
    a.reopen();
    SyncRunOptions confirmed;
    confirmed.allowDeletions = true;
    ASSERT_FALSE(a.syncNow(confirmed).error);
    EXPECT_TRUE(a.state().aside.empty());
    ASSERT_FALSE(b.syncNow().error);
    EXPECT_EQ(b.people().size(), 0u);
}

TEST_F(SyncEndToEnd, RecordsThisVersionCannotReadAreNeverDeleted) {
    // A newer version with a table this one lacks, on the same cloud copy.
    Device newer(server.url(), account, withGhosts());
    RecordPtr ghost = newer.app->saveRecord(
        *newer.app->newRecord(newer.app->definition().tableByKey("ghosts")), {{"name", "Boo"}});
    RecordPtr kept = newer.add("Kept by both");
    ASSERT_EQ(newer.enable(), std::nullopt);
    Device older(server.url(), account);
    ASSERT_EQ(older.enable(), std::nullopt);

    // Items that open but cannot be applied: a record that is no object, an empty id, a record
    // without a text, and a blob sealed under other keys.
    Peer peer(server.url(), account);
    SyncKeys keys = older.keys();
    int64_t rev = older.clock.nowMicros() / 1000;
    // Valid JSON, but an array where a record has to be an object. It is sent for a person both
    // devices already hold, so applying it, or treating it as a deletion, would show in the names
    // checked below.
    peer.push(keys, "people/" + kept->id, "[1,2,3]", rev);
    peer.push(keys, "people/", R"({"name":"No id"})", rev);
    SyncKeys other;
    // Changing one byte gives keys that differ from the account's. The item is sealed and blinded
    // with them, so the older device can fetch it but not open it.
    other.contentKey[0] = 1;
    peer.push(other, "people/stranger", R"({"name":"Sealed elsewhere"})", rev);

    // Both devices run twice, so that a wrong deletion made in the first round would have time to
    // travel to the other side and show up in the checks.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_FALSE(older.syncNow().error);
        ASSERT_FALSE(newer.syncNow().error);
    }
    EXPECT_EQ(newer.app->store().countOf("ghosts"), 1u);
    EXPECT_TRUE(newer.app->store().getRecord("ghosts", ghost->id));
    EXPECT_EQ(older.nameOf(kept->id), "Kept by both");
    EXPECT_EQ(newer.nameOf(kept->id), "Kept by both");
    EXPECT_EQ(older.state().unreadable, 2);

    // The count shows in the status of the command line, which reads the same state file.
    TempDir copy;
    // Only the state file is copied into an otherwise empty folder, so the count that the command
    // prints can come from nowhere else.
    std::filesystem::copy_file(older.dir.file("sync-state.json.json"),
                               copy.file("sync-state.json.json"));
    CliRun status = cli(copy.path(), "sync status", "");
    EXPECT_NE(status.out.find("2 items from the sync service could not be read."),
              std::string::npos)
        << status.out;
}

TEST_F(SyncEndToEnd, ARejoinKeepsTheChangesMadeMeanwhile) {
    Device a(server.url(), account);
    RecordPtr edited = a.add("Before");
    RecordPtr deleted = a.add("To be deleted on B");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    // Turning sync on while it is on is refused with a sentence of its own and changes nothing;
    // the device stays joined.
    EXPECT_EQ(b.enable(), "Turn sync off first.");
    EXPECT_TRUE(b.sync->isOn());

    // B edits and deletes; before its next run, A sets a new password.
    b.rename(edited->id, "Edited on B");
    b.app->deleteRecord(*b.app->store().getRecord("people", deleted->id));
    RecordPtr added = b.add("Added on B");
    ASSERT_EQ(a.enable("a new sync password", true), std::nullopt);
    // This run fails because of the new password and switches sync off, so B's edit, deletion and
    // new record have not been sent yet.
    EXPECT_TRUE(b.syncNow().error);
    EXPECT_FALSE(b.sync->isOn());

    ASSERT_EQ(b.enable("a new sync password"), std::nullopt);
    EXPECT_EQ(b.nameOf(edited->id), "Edited on B");
    // The copy that A set up anew still holds this person. Joining again must treat the record as
    // deleted on B and not as one that B has yet to receive.
    EXPECT_EQ(b.nameOf(deleted->id), "<none>");
    ASSERT_FALSE(a.syncNow().error);
    EXPECT_EQ(a.people(), b.people());
    EXPECT_EQ(a.nameOf(added->id), "Added on B");
}

TEST_F(SyncEndToEnd, AServiceThatLostItemsIsNoticedWhicheverDeviceSyncsFirst) {
    Device a(server.url(), account);
    a.add("Before the backup");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    namespace fs = std::filesystem;
    auto copyDatabase = [&](const std::string& from, const std::string& to) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(serverDir.file(to + suffix));
            if (fs::exists(serverDir.file(from + suffix)))
                fs::copy_file(serverDir.file(from + suffix), serverDir.file(to + suffix));
        }
    };
    server.stop();
    copyDatabase("sync.db", "backup.db");
    server.start(server.port());
    RecordPtr lost = a.add("After the backup");
    ASSERT_FALSE(a.syncNow().error);

    server.stop();
    copyDatabase("backup.db", "sync.db");
    server.start(server.port());
    // B syncs first and pushes: the service's numbers move on past A's cursor again.
    RecordPtr fromB = b.add("B, after the restore");
    ASSERT_FALSE(b.syncNow().error);
    // A has to do two things in this run: take B's new record and send again the one that the
    // restored database lacks. B's next run then receives it.
    SyncOutcome outcome = a.syncNow();
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_TRUE(outcome.serverLostChanges);
    EXPECT_EQ(a.nameOf(fromB->id), "B, after the restore");
    ASSERT_FALSE(b.syncNow().error);
    EXPECT_EQ(b.nameOf(lost->id), "After the backup");
    EXPECT_EQ(a.people(), b.people());
    // Nothing is lost now: the next run finds the service whole.
    EXPECT_FALSE(a.syncNow().serverLostChanges);
}

TEST_F(SyncEndToEnd, APeerOfTheCommonProtocolAndMedoraJoinEachOthersCopies) {
    const KdfParams common{"pbkdf2-sha256", 60000};
    Peer peer(server.url(), account);
    // The peer sets up the copy with the common request: no key-derivation member.
    Bytes salt = SyncCrypto::newSalt();
    // The keys depend on the password, the salt and these settings alone, so the device further
    // down arrives at the same keys from the password and the salt stored with the service.
    SyncKeys peerKeys = SyncCrypto::deriveSyncKeys(kPassword, salt, common);
    ValueMap init;
    init.set("salt", SyncCrypto::base64(salt));
    init.set("verifier", SyncCrypto::makeVerifier(peerKeys));
    init.set("reset", false);
    peer.callRaw("init", std::move(init));
    peer.push(peerKeys, "people/from-peer", R"({"name":"Written by the peer"})", 1);
    Device a(server.url(), account);
    ASSERT_EQ(a.enable(), std::nullopt);
    EXPECT_EQ(a.nameOf("from-peer"), "Written by the peer");

    // Medora sets up a new copy: the peer derives the same keys with the common setting.
    ASSERT_EQ(a.enable(kPassword, true), std::nullopt);
    // Read after the reset, because the keys below have to be derived from the salt of the copy
    // that Medora has just set up, not from the peer's earlier one.
    StateAnswer state = peer.state();
    SyncKeys derived =
        SyncCrypto::deriveSyncKeys(kPassword, *SyncCrypto::fromBase64(state.salt), common);
    EXPECT_TRUE(SyncCrypto::verifierMatches(derived, state.verifier));
    // The matching verifier shows that the password is accepted; comparing the keys themselves
    // also covers the blinding key, without which both sides would file the same record under
    // different names.
    EXPECT_EQ(derived, a.keys());
}

TEST_F(SyncEndToEnd, NumbersBookedBetweenSyncsStayUniqueOnTwoAndThreeDevices) {
    Device a(server.url(), account);
    RecordPtr person = a.add("Patient");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    Device c(server.url(), account);
    ASSERT_EQ(c.enable(), std::nullopt);
    auto book = [&](Device& d) {
        d.clock.setMicros(d.clock.nowMicros() + kHourMicros);  // ids of their own
        return d.app->saveRecord(*d.app->newRecord(d.app->definition().tableByKey("orders")),
                                 {{"person", person->id}});
    };
    auto numbers = [](Device& d) {
        // A multiset keeps duplicates, so two orders with the same number show as two entries; a
        // plain set would hide the very clash this test is about.
        std::multiset<std::string> out;
        for (const RecordPtr& r : d.app->store().recordsOf("orders"))
            out.insert(textOf(*r, "number"));
        return out;
    };
    // Each device books while the others have not synced: all three draw ORD-0001.
    RecordPtr fromA = book(a), fromB = book(b), fromC = book(c);
    for (Device* d : {&a, &b, &c}) EXPECT_EQ(numbers(*d), std::multiset<std::string>{"ORD-0001"});

    // A's booking is the first to reach the service and meets no other, so it keeps ORD-0001. B
    // then finds that number taken and moves to ORD-0002, and C, finding both taken, moves to
    // ORD-0003.
    SyncOutcome first = a.syncNow();
    EXPECT_TRUE(first.renumbered.empty());
    SyncOutcome second = b.syncNow();
    ASSERT_FALSE(second.error);
    ASSERT_EQ(second.renumbered.size(), 1u);
    ASSERT_TRUE(b.sync->lastNotice());
    EXPECT_EQ(*b.sync->lastNotice(),
              "ORD-0001 was also used on another device; this order is now ORD-0002.");
    EXPECT_EQ(textOf(*b.app->store().getRecord("orders", fromB->id), "number"), "ORD-0002");
    SyncOutcome third = c.syncNow();
    ASSERT_EQ(third.renumbered.size(), 1u);
    EXPECT_EQ(third.renumbered[0].to, "ORD-0003");

    // One more run each spreads the new numbers: A has not yet seen the orders of B and C, and B
    // has not seen that of C.
    for (Device* d : {&a, &b, &c}) ASSERT_FALSE(d->syncNow().error);
    const std::multiset<std::string> expected{"ORD-0001", "ORD-0002", "ORD-0003"};
    for (Device* d : {&a, &b, &c}) EXPECT_EQ(numbers(*d), expected);
    EXPECT_EQ(textOf(*a.app->store().getRecord("orders", fromA->id), "number"), "ORD-0001");
    EXPECT_EQ(textOf(*c.app->store().getRecord("orders", fromC->id), "number"), "ORD-0003");
    // The next booking anywhere follows on.
    EXPECT_EQ(textOf(*book(a), "number"), "ORD-0004");
}

// Booked between syncs, with or without a printed document (a label on the tube): a booking not
// printed gives way to the one already on the service, and the record says so.
TEST_F(SyncEndToEnd, ABookingGivesWayToOneOnTheServiceUnlessBothLabelsArePrinted) {
    auto book = [](Device& d, const RecordPtr& person, bool printed) {
        d.clock.setMicros(d.clock.nowMicros() + kHourMicros);
        RecordPtr order = d.app->saveRecord(
            *d.app->newRecord(d.app->definition().tableByKey("orders")), {{"person", person->id}});
        if (!printed) return order;
        // The stored record is not changed in place: a copy gets the mark and is put under the
        // same id, as an edit made before the first sync of this order.
        auto marked = std::make_shared<Record>(*order);
        marked->values.set(kPrintedKey, true);
        d.app->putRecords({marked});
        return RecordPtr(marked);
    };
    // Looks the order up again on each call, since the pointer kept from the booking still shows
    // the number it had then.
    auto orderOf = [](Device& d, const RecordPtr& booked) {
        return d.app->store().getRecord("orders", booked->id);
    };
    const struct {
        bool firstPrinted, secondPrinted;
        const char* firstNumber;
        const char* secondNumber;
        const char* notice;  // the second device's run
    } cases[] = {
        {false, false, "ORD-0001", "ORD-0002",
         "ORD-0001 was also used on another device; this order is now ORD-0002."},
        {true, false, "ORD-0001", "ORD-0002",
         "ORD-0001 was also used on another device; this order is now ORD-0002."},
        // The first booking is another device's to change: the printed label here gives way.
        {false, true, "ORD-0001", "ORD-0002",
         "ORD-0001 was also used on another device; this order is now ORD-0002."},
        {true, true, "ORD-0001", "ORD-0001",
         "ORD-0001 was also used on another device, and both were printed: check both labels."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstPrinted) + std::to_string(c.secondPrinted));
        // Each case has its own database and server, so that both devices draw ORD-0001 again.
        // With a shared server the numbers would carry on from the case before.
        TempDir dbDir;
        ServerProcess own(dbDir.file("sync.db"));
        std::string key = own.addAccount("lab");
        own.start();
        Device a(own.url(), key);
        RecordPtr person = a.add("Patient");
        ASSERT_EQ(a.enable(), std::nullopt);
        Device b(own.url(), key);
        ASSERT_EQ(b.enable(), std::nullopt);
        RecordPtr fromA = book(a, person, c.firstPrinted);
        RecordPtr fromB = book(b, person, c.secondPrinted);
        // A goes first, which makes its booking the one already on the service. B's run therefore
        // decides what happens and carries the notice.
        ASSERT_FALSE(a.syncNow().error);
        ASSERT_FALSE(b.syncNow().error);
        ASSERT_TRUE(b.sync->lastNotice());
        EXPECT_EQ(*b.sync->lastNotice(), c.notice);
        // A second round brings the result of B's run, the new number or the shared mark, to A
        // before both devices are compared.
        ASSERT_FALSE(a.syncNow().error);
        ASSERT_FALSE(b.syncNow().error);
        for (Device* d : {&a, &b}) {
            EXPECT_EQ(textOf(*orderOf(*d, fromA), "number"), c.firstNumber);
            EXPECT_EQ(textOf(*orderOf(*d, fromB), "number"), c.secondNumber);
        }
        // The records say what happened, on both devices: the second booking moved on, or,
        // both printed, both are marked as sharing their number.
        const bool bothPrinted = c.firstPrinted && c.secondPrinted;
        for (Device* d : {&a, &b})
            for (const RecordPtr& booked : {fromA, fromB}) {
                RecordPtr r = orderOf(*d, booked);
                // When B's order moved, it has number ORD-0002 and the renumbered-from mark
                // ORD-0001, while A's order has no marks. When both were printed, neither moved,
                // and both carry ORD-0001 as their shared number.
                const bool moved = textOf(*r, "number") == "ORD-0002";
                EXPECT_EQ(textOf(*r, std::string(kRenumberedFromKey)), moved ? "ORD-0001" : "");
                EXPECT_EQ(textOf(*r, std::string(kSharedNumberKey)), bothPrinted ? "ORD-0001" : "");
            }
    }
}

TEST_F(SyncEndToEnd, TwoPrintedLabelsOnThreeDevicesKeepTheirNumberAndTheUnprintedMovesOn) {
    Device a(server.url(), account);
    RecordPtr person = a.add("Patient");
    ASSERT_EQ(a.enable(), std::nullopt);
    Device b(server.url(), account);
    ASSERT_EQ(b.enable(), std::nullopt);
    Device c(server.url(), account);
    ASSERT_EQ(c.enable(), std::nullopt);
    auto book = [&](Device& d, bool printed) {
        d.clock.setMicros(d.clock.nowMicros() + kHourMicros);
        RecordPtr order = d.app->saveRecord(
            *d.app->newRecord(d.app->definition().tableByKey("orders")), {{"person", person->id}});
        auto marked = std::make_shared<Record>(*order);
        // The mark is written with false as well, so this also covers a record that has the member
        // but was not printed. The other test leaves the member out.
        marked->values.set(kPrintedKey, printed);
        d.app->putRecords({marked});
        return order->id;
    };
    // A printed, B not, C printed: all three drew ORD-0001.
    std::string fromA = book(a, true), fromB = book(b, false), fromC = book(c, true);
    ASSERT_FALSE(a.syncNow().error);
    // B's unprinted order meets A's and gives way. C's printed order then meets A's printed one,
    // and since the number is on both labels it stays; the run reports a shared number instead of
    // a new one.
    SyncOutcome second = b.syncNow();
    ASSERT_EQ(second.renumbered.size(), 1u);
    EXPECT_EQ(second.renumbered[0].to, "ORD-0002");
    SyncOutcome third = c.syncNow();
    EXPECT_TRUE(third.renumbered.empty());
    ASSERT_EQ(third.sharedNumbers.size(), 1u);
    ASSERT_TRUE(c.sync->lastNotice());
    EXPECT_EQ(*c.sync->lastNotice(),
              "ORD-0001 was also used on another device, and both were printed: check both "
              "labels.");
    EXPECT_EQ(textOf(*c.app->store().getRecord("orders", fromC), std::string(kSharedNumberKey)),
              "ORD-0001");
    for (Device* d : {&a, &b, &c}) ASSERT_FALSE(d->syncNow().error);
    for (Device* d : {&a, &b, &c}) {
        auto number = [&](const std::string& id) {
            return textOf(*d->app->store().getRecord("orders", id), "number");
        };
        EXPECT_EQ(number(fromA), "ORD-0001");
        EXPECT_EQ(number(fromB), "ORD-0002");
        EXPECT_EQ(number(fromC), "ORD-0001");
    }
}

TEST_F(SyncEndToEnd, PruneTakesWholeDaysOnly) {
    // Fractions, zero, negative numbers and words are refused, and so is 1e3, although it stands
    // for a whole number: only plain digits will do.
    for (const char* days : {"0.5", "0", "-1", "1e3", "x"}) {
        SCOPED_TRACE(days);
        // runServerCommand hands back text, so the shell is asked to add the exit code to it. The
        // check for exit=2 then sees that the command failed and did not merely print a warning.
        std::string out = runServerCommand("--db " + serverDir.file("sync.db") + " prune --days " +
                                           days + " 2>&1; echo exit=$?");
        EXPECT_NE(out.find("whole number of days"), std::string::npos) << out;
        EXPECT_NE(out.find("exit=2"), std::string::npos) << out;
    }
    EXPECT_NE(runServerCommand("--db " + serverDir.file("sync.db") + " prune --days 1")
                  .find("older than 1 days"),
              std::string::npos);
}

}  // namespace
}  // namespace medora::testing

namespace medora::testing {
namespace {

TEST_F(SyncEndToEnd, TwoCommandLinesKeepTheSameRecords) {
    TempDir a, b;
    // Settings go in front of the command as shell assignments. The password contains spaces and
    // has to stay inside the single quotes, or the shell would take its second word for the
    // command.
    std::string env = "MEDORA_SYNC_URL=" + server.url() + " MEDORA_SYNC_ACCOUNT=" + account +
                      " MEDORA_SYNC_PASSWORD='" + kPassword + "'";
    ASSERT_EQ(cli(a.path(), "generate --orders 20", "").code, 0);
    CliRun enableA = cli(a.path(), "sync enable", env);
    ASSERT_EQ(enableA.code, 0) << enableA.out;
    CliRun enableB = cli(b.path(), "sync enable", env);
    ASSERT_EQ(enableB.code, 0) << enableB.out;
    CliRun now = cli(b.path(), "sync now", env);
    EXPECT_EQ(now.code, 0) << now.out;
    // Enabling on B has already fetched everything, so the run after it finds nothing left to
    // apply.
    EXPECT_NE(now.out.find("Applied 0 changes."), std::string::npos) << now.out;
    EXPECT_NE(cli(b.path(), "sync status", "").out.find("Sync is on."), std::string::npos);

    // The command-line processes have ended by now, so both folders can be opened here and
    // compared table by table from what they wrote to disk.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    auto appA = makeApp(laboratoryDefinition(), clock, scheduler, a.path());
    auto appB = makeApp(laboratoryDefinition(), clock, scheduler, b.path());
    appA->loadAll();
    appB->loadAll();
    for (const TableDef& table : appA->definition().tables) {
        SCOPED_TRACE(table.key);
        EXPECT_EQ(appB->store().countOf(table.key), appA->store().countOf(table.key));
    }
    // Neither folder holds a key: only the state (blinded nothing, digests) and the device id.
    for (const TempDir* dir : {&a, &b}) {
        // "k" is the member under which the key entry holds the content key, as Device::keys()
        // reads it; finding it here would mean that a key had been written next to the records.
        std::string state = dir->read("sync-state.json.json");
        EXPECT_EQ(state.find("\"k\":"), std::string::npos);
        EXPECT_EQ(state.find(account), std::string::npos);
    }
    // A wrong password is refused before anything runs; off leaves the cloud copy alone.
    EXPECT_EQ(cli(b.path(), "sync now",
                  "MEDORA_SYNC_URL=" + server.url() + " MEDORA_SYNC_ACCOUNT=" + account +
                      " MEDORA_SYNC_PASSWORD=wrongpassword")
                  .code,
              1);
    // Turning sync off and asking for the status work without the url, account or password. A's
    // run afterwards shows that the cloud copy can still be used.
    EXPECT_EQ(cli(b.path(), "sync off", "").code, 0);
    EXPECT_NE(cli(b.path(), "sync status", "").out.find("Sync is off."), std::string::npos);
    EXPECT_EQ(cli(a.path(), "sync now", env).code, 0);
}

}  // namespace
}  // namespace medora::testing
