// The Qt scheduler on a real event loop, the HTTP client against a local server, and the
// file chooser's filter.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/curl/curl_http_client.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_scheduler.h"

namespace medora {
namespace {

// Runs the real services with real threads and sockets, so most cases have to turn the Qt event
// loop themselves. The scheduler cases pass lambdas that write to locals of the test, then process
// events until the result shows, because done callbacks and timers arrive through that loop. The
// HTTP cases that need an answer pair LocalServer, living on the test's own thread, with a client
// call that offThread moves to another thread; its wait loop is what lets the server accept and
// reply. A QCoreApplication must therefore exist before the scheduler and server cases start.
TEST(QtScheduler, BackgroundWorkRunsOffTheGuiThreadAndDoneOnIt) {
    QtScheduler scheduler;
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    // The work writes workThread before done is called, so once doneThread is set both pointers
    // can be compared.
    scheduler.runInBackground([&] { workThread = QThread::currentThread(); },
                              [&] { doneThread = QThread::currentThread(); });
    // Polls while processing events; a plain blocking wait would stop the very thread that has to
    // run done.
    QTRY_VERIFY_WITH_TIMEOUT(doneThread != nullptr, 30000);
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
}

// No exception leaves a worker thread (or the GUI thread's event queue): the failure channel
// hears it as a sentence, and without one the program simply goes on.
TEST(QtScheduler, AnExceptionOfTheWorkOrOfDoneReachesFailedAndNothingElse) {
    const struct {
        const char* name;
        bool workThrows;
        bool doneThrows;
        bool withFailed;
        bool doneRuns;
        const char* heard;  // what `failed` receives; empty: it is not called
    } cases[] = {
        {"work throws", true, false, true, false, "disk on fire"},
        {"done throws", false, true, true, true, "done on fire"},
        {"nothing throws", false, false, true, true, ""},
        {"work throws, nobody listens", true, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtScheduler scheduler;
        bool doneRan = false;
        std::string heard;
        bool finished = false;
        // Stays default-constructed in the row where nobody listens, so the exception of the work
        // has no channel to go to.
        Scheduler::Failed failed;
        if (c.withFailed)
            failed = [&](const std::string& reason) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                heard = reason;
                finished = true;
            };
        scheduler.runInBackground(
            [&] {
                if (c.workThrows) throw std::runtime_error("disk on fire");
            },
            [&] {
                doneRan = true;
                // When done is about to throw, finished stays false and only the failed callback
                // can set it. In the row "done throws" doneRan becomes true, the throw follows,
                // and failed then records "done on fire".
                finished = !c.doneThrows;
                if (c.doneThrows) throw std::runtime_error("done on fire");
            },
            failed);
        // The worker has to be through before the events are processed, or its outcome might not
        // be posted yet when the loop turns.
        scheduler.waitForBackgroundWork();
        // Whatever was posted to the GUI thread arrives with the next turn of its loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Without a failed callback the last row has nothing that could set finished: the work
        // throws, so done does not run either. The check is waived for it.
        EXPECT_TRUE(finished || !c.withFailed);
        EXPECT_EQ(doneRan, c.doneRuns);
        EXPECT_EQ(heard, c.heard);
    }
}

// The loop is not turned between the end of the work and the end of the block, so a done call can
// only be waiting when the scheduler is destroyed. The turn after the block would deliver it if it
// had survived.
TEST(QtScheduler, ADoneArrivingAfterTheSchedulerWentIsDropped) {
    bool done = false;
    std::promise<void> release;
    // Shared, because the lambda holding it must be copyable to fit a std::function, and a plain
    // std::future is not.
    auto released = release.get_future().share();
    {
        QtScheduler scheduler;
        scheduler.runInBackground([released] { released.wait(); }, [&] { done = true; });
        release.set_value();
        scheduler.waitForBackgroundWork();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

TEST(QtScheduler, OneShotTimersFireOnceRepeatingOnesUntilCancelled) {
    QtScheduler scheduler;
    int once = 0, repeated = 0;
    scheduler.startTimer(std::chrono::milliseconds(1), false, [&] { ++once; });
    Scheduler::TimerId id = 0;
    // The lambda reads id by reference because the value is known only once startTimer has
    // returned. The third firing then cancels its own timer from inside the callback.
    id = scheduler.startTimer(std::chrono::milliseconds(1), true, [&] {
        if (++repeated == 3) scheduler.cancelTimer(id);
    });
    QTRY_COMPARE_WITH_TIMEOUT(repeated, 3, 30000);
    bool later = false;
    // A later timer gives the 1 ms timers time for surplus firings; a failed cancel would push
    // repeated past 3, a one-shot that repeats would push once past 1.
    scheduler.startTimer(std::chrono::milliseconds(5), false, [&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 30000);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3);
}

TEST(QtScheduler, ACancelledTimerNeverFires) {
    QtScheduler scheduler;
    bool fired = false, other = false;
    auto id = scheduler.startTimer(std::chrono::milliseconds(1), false, [&] { fired = true; });
    scheduler.cancelTimer(id);
    // Due after the cancelled timer, so by the time this one has fired the other would have had
    // its turn.
    scheduler.startTimer(std::chrono::milliseconds(2), false, [&] { other = true; });
    QTRY_VERIFY_WITH_TIMEOUT(other, 30000);
    EXPECT_FALSE(fired);
}

// Answers each connection with `reply`, or keeps it open without a word when reply is empty.
class LocalServer {
public:
    explicit LocalServer(QByteArray reply) : reply_(std::move(reply)) {
        // No port is given, so the system picks a free one and url() reads it back. The handlers
        // below run only while this thread processes events.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A request may arrive in several pieces, so they are collected. Nothing clears
                // the buffer, which makes one server good for one exchange.
                request_ += socket->readAll();
                // The blank line ends the head. A POST must also end with "}", which fits the JSON
                // objects sent here: after the head alone of a POST with {"a":1} the text ends in
                // a line break, and the server waits on.
                if (!reply_.isEmpty() && request_.contains("\r\n\r\n") &&
                    (!request_.startsWith("POST") || request_.endsWith("}"))) {
                    socket->write(reply_);
                    // Closes only after the pending reply has been written out.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/api/sync/state";
    }
    QByteArray request() const { return request_; }

private:
    QTcpServer server_;
    QByteArray reply_;
    QByteArray request_;
};

// The client blocks its thread, so it runs on another while this one serves.
template <class F>
auto offThread(F f) {
    // The async policy forces a thread of its own. A deferred task would never report ready, and
    // the loop below would not end.
    auto future = std::async(std::launch::async, f);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Rethrows on this thread whatever the call threw, which the timeout test relies on.
    return future.get();
}

TEST(CurlHttpClient, PostsJsonAndReturnsStatusAndBody) {
    LocalServer server("HTTP/1.1 201 Created\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
    CurlHttpClient http;
    const HttpResponse r =
        offThread([&] { return http.post(server.url(), R"({"a":1})", std::chrono::seconds(30)); });
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"ok":true})");
    EXPECT_TRUE(server.request().startsWith("POST /api/sync/state"));
    EXPECT_TRUE(server.request().contains("Content-Type: application/json"));
    EXPECT_TRUE(server.request().endsWith(R"({"a":1})"));
}

// A 503 comes back as a response; HttpError is kept for exchanges that end without one.
TEST(CurlHttpClient, GetsAnErrorStatusAsAnAnswer) {
    LocalServer server("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    CurlHttpClient http;
    const HttpResponse r =
        offThread([&] { return http.get(server.url(), std::chrono::seconds(30)); });
    EXPECT_EQ(r.status, 503);
}

TEST(CurlHttpClient, AServerThatNeverAnswersEndsAtTheTimeLimit) {
    // The empty reply keeps the connection open and silent, so only the client's own limit of 300
    // ms can end the call.
    LocalServer server("");
    CurlHttpClient http;
    EXPECT_THROW(offThread([&] { return http.get(server.url(), std::chrono::milliseconds(300)); }),
                 HttpError);
}

TEST(CurlHttpClient, NoServerIsAnError) {
    CurlHttpClient http;
    // Counts on nothing listening on local port 1. With no server to keep alive, the call may
    // block this thread.
    EXPECT_THROW(http.get("http://127.0.0.1:1/", std::chrono::seconds(10)), HttpError);
    EXPECT_THROW(http.get("file:///etc/passwd", std::chrono::seconds(10)), HttpError)
        << "only http and https";
}

// A leading dot makes no difference: "csv" and ".xlsx" both become a star, one dot and the
// extension, joined by spaces.
TEST(QtFileDialogs, NameFilterNamesEachExtension) {
    EXPECT_EQ(nameFilterFor({"csv", ".xlsx"}), "*.csv *.xlsx");
    EXPECT_EQ(nameFilterFor({"json"}), "*.json");
}

}  // namespace
}  // namespace medora
