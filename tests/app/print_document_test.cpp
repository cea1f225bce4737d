// printDocument: the business details of the settings, rendering off the owner thread, the job
// name, and failures that are said and change nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_controller.h"
#include "app/document_printing.h"
#include "platform/print_service.h"
#include "test_support.h"

namespace medora {
namespace {

using ::testing::ElementsAre;

struct Job {
    std::string name;
    std::string pdf;
};

// Stands in for a printer and can fail in two ways: with a refusal set, print throws at once and
// records nothing; otherwise it records the job and keeps the callback, so a test can report
// trouble after print has returned.
class RecordingPrintService : public PrintService {
public:
    void print(const std::string& jobName, const std::string& pdf, Failed failed) override {
        if (refusal) throw std::runtime_error(*refusal);
        jobs.push_back({jobName, pdf});
        // Each job replaces the callback of the one before, so a test has to use it before it
        // prints again.
        lastFailed = std::move(failed);
    }
    std::optional<std::string> refusal;
    std::vector<Job> jobs;
    Failed lastFailed;
};

class PrintDocument : public testing::AppTest {
protected:
    PrintDocument() {
        app.documentRenderer = [this](const DocumentContent& content,
                                      const BusinessDetails& business) {
            // Noted before the possible throw, so rendered also counts the attempts that failed.
            rendered.push_back(business);
            if (renderFailure) throw std::runtime_error(*renderFailure);
            return "%PDF " + content.title;
        };
        app.printService = service;
        app.addListener([this](const ChangeSet&) { ++notified; });
    }
    void print(DocumentContent content) {
        app.printDocument(std::move(content),
                          [this](const std::string& message) { messages.push_back(message); });
    }

    // The member is made before the constructor body hands it to the app. The fixture shares
    // ownership, so the recorded jobs can still be read after a test takes the service away from
    // the app.
    std::shared_ptr<RecordingPrintService> service = std::make_shared<RecordingPrintService>();
    std::optional<std::string> renderFailure;
    std::vector<BusinessDetails> rendered;
    std::vector<std::string> messages;
    int notified = 0;
};

// Title and subtitle are joined with a space and only the ends of the result are trimmed. " Bill "
// and " LAB-0002" therefore keep three spaces between them, and an empty subtitle leaves no space
// behind.
TEST(PrintJobName, TitleBlankSubtitleTrimmedAtTheEnds) {
    const struct {
        const char* title;
        const char* subtitle;
        const char* name;
    } cases[] = {
        {"Laboratory report", "LAB-0001", "Laboratory report LAB-0001"},
        {"Daily collection", "", "Daily collection"},
        {" Bill ", " LAB-0002\n", "Bill   LAB-0002"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printJobName({.title = c.title, .subtitle = c.subtitle}), c.name) << c.title;
}

// The phone is saved as a number and must arrive as the text 4255501. The line break inside the
// address is kept. Both prints are given the same details, so the first leaves nothing behind for
// the second.
TEST_F(PrintDocument, RendersWithTheBusinessSettingsAndHandsThePdfOverUnderTheJobName) {
    app.saveSettings({{"business", "City Lab"},
                      {"address", "12 Mall Road\nLahore"},
                      {"phone", 4255501},
                      {"footer", "Thank you."}});
    print({.title = "Laboratory report", .subtitle = "LAB-0001"});
    print({.title = "Daily collection"});
    const BusinessDetails business{"City Lab", "12 Mall Road\nLahore", "4255501", "Thank you."};
    EXPECT_THAT(rendered, ElementsAre(business, business));
    ASSERT_EQ(service->jobs.size(), 2u);
    EXPECT_EQ(service->jobs[0].name, "Laboratory report LAB-0001");
    EXPECT_EQ(service->jobs[0].pdf, "%PDF Laboratory report");
    EXPECT_EQ(service->jobs[1].name, "Daily collection");
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintDocument, EmptySettingsGiveEmptyBusinessDetails) {
    print({.title = "Bill"});
    // The renderer is still called once when no setting exists; missing details come as empty
    // fields and do not stop the print.
    EXPECT_THAT(rendered, ElementsAre(BusinessDetails{}));
}

// The queued scheduler holds background work until deliverNext, which opens a gap between the call
// and the rendering. The settings change inside that gap, so the test can tell which state was
// used.
TEST(PrintDocumentOffTheOwnerThread, RendersWhenTheBackgroundWorkRunsWithTheSettingsOfTheCall) {
    // Clock, scheduler and folder are declared before the app that uses them, so they are
    // destroyed after it.
    ManualClock clock;
    testing::QueuedScheduler scheduler(clock);
    testing::TempDir dir;
    auto app = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    auto service = std::make_shared<RecordingPrintService>();
    std::vector<std::string> businesses;
    app->documentRenderer = [&](const DocumentContent& content, const BusinessDetails& business) {
        businesses.push_back(business.name);
        return content.title;
    };
    app->printService = service;
    app->saveSettings({{"business", "City Lab"}});
    app->printDocument({.title = "Bill", .subtitle = "LAB-0003"}, {});
    app->saveSettings({{"business", "Renamed Lab"}});
    // Nothing may be rendered inside the call itself, or a long document would hold up the owner
    // thread.
    EXPECT_TRUE(businesses.empty());
    EXPECT_TRUE(service->jobs.empty());
    ASSERT_TRUE(scheduler.deliverNext());
    // The details were taken when printDocument was called. Reading them at rendering time would
    // give Renamed Lab, and would read the store from the wrong thread.
    EXPECT_THAT(businesses, ElementsAre("City Lab"));
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].name, "Bill LAB-0003");
}

// Each way printing can fail: the sentence and the reason reach the caller, nothing is printed
// twice or half, and the store hears of no change.
TEST_F(PrintDocument, FailuresAreSaidWithTheirReasonAndChangeNothing) {
    app.saveRecord(*app.newRecord(app.definition().tableByKey("people")), {{"name", "Asha"}});
    // The person saved above was announced too, so only changes after this point count against
    // printing.
    const int changesBefore = notified;
    const std::string filesBefore = dir.read("people.json.json");

    renderFailure = "There is not enough memory.";
    print({.title = "Bill"});
    EXPECT_TRUE(service->jobs.empty());
    renderFailure.reset();

    // The second way to fail: rendering succeeds and the service throws on being handed the
    // result.
    service->refusal = "The printer is offline.";
    print({.title = "Bill"});
    service->refusal.reset();

    print({.title = "Bill"});
    // Exactly one job, from this third call: the two failures before it never reached the list.
    ASSERT_EQ(service->jobs.size(), 1u);
    ASSERT_TRUE(service->lastFailed);
    // The third way comes late, after print has returned normally. It has to reach the same caller
    // through the callback kept from that job.
    service->lastFailed("The paper ran out.");

    // The last way is to have no print service at all, which must give a message and not a call
    // through a null pointer.
    app.printService = nullptr;
    print({.title = "Bill"});

    // Matches the whole list in order, so each failure is told once, and the successful hand-over
    // adds nothing until its late failure.
    EXPECT_THAT(messages, ElementsAre("Could not print this document. There is not enough memory.",
                                      "Could not print this document. The printer is offline.",
                                      "Could not print this document. The paper ran out.",
                                      "Could not print this document. This program cannot print."));
    EXPECT_EQ(notified, changesBefore);
    EXPECT_EQ(dir.read("people.json.json"), filesBefore);
    EXPECT_EQ(app.store().recordsOf("people").size(), 1u);
}

}  // namespace
}  // namespace medora
