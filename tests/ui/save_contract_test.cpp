// The window keeps the storage's promises. A change the storage would refuse is refused before
// it goes live, with the storage's sentence, and the form keeps everything typed. A write that
// fails in the background stays on screen until a later save succeeds, and closing the window
// while changes are not on disk asks what to do with them. A data folder that cannot be used
// is a sentence in the window, never an abort. Driven through the real DesktopBackend and its
// writer thread, over a file system that fails on purpose.

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <future>

#include "faulty_file_system.h"
#include "l10n/translate.h"
#include "platform/process.h"
#include "store/data_folder.h"
#include "store/storage_texts.h"
#include "ui/form/record_form.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

class SaveContract : public UiTest {
protected:
    // The window over a file system that fails every write while `failWrites` is set.
    void startFailable() {
        files = std::make_shared<medora::testing::FaultyFileSystem>();
        AppRootOptions options;
        options.dataDir = data.path();
        options.lockWait = std::chrono::milliseconds(0);
        replaceRoot(options, files);
        startLoaded();
    }
    void failWrites(bool fail) {
        root->finishWrites();
        if (fail)
            files->failIf = [](const std::string& step) { return step.rfind("write ", 0) == 0; };
        else
            files->failIf = nullptr;
    }
    // Opens "New patient", types the name and saves.
    RecordForm* typePatient(const QString& name) {
        QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
        settle();
        QTest::mouseClick(find<QPushButton>("newRecordButton"), Qt::LeftButton);
        settle();
        auto* form = find<RecordForm>("recordForm");
        EXPECT_NE(form, nullptr);
        if (!form) return nullptr;
        find<FieldEditor>("field_name")->findChild<QLineEdit*>("input")->setText(name);
        QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
        settle();
        return find<RecordForm>("recordForm");
    }
    // Saves a patient while the disk refuses every write: the change is live, not on disk.
    void leaveAChangeOffDisk() {
        startFailable();
        failWrites(true);
        EXPECT_EQ(typePatient("Asha Rao"), nullptr) << "the change itself is accepted";
        root->finishWrites();
        settle();
        ASSERT_FALSE(app().lastSaveSucceeded());
    }
    QMessageBox* question() const { return find<QMessageBox>("unsavedQuestion"); }
    void answer(const char* button) {
        ASSERT_NE(question(), nullptr);
        question()->findChild<QPushButton*>(button)->click();
        settle();
    }

    std::shared_ptr<medora::testing::FaultyFileSystem> files;
};

TEST_F(SaveContract, ATableAtItsLimitRefusesTheNewRecordAndTheFormKeepsIt) {
    // One patient whose address fills the patients file to the limit less a few bytes.
    const std::string head = R"([{"id":"p1","name":"Ravi","address":")";
    const std::string tail = R"("}])";
    data.write(
        "patients.json.json",
        head + std::string(DataFolder::kMaxFileBytes - head.size() - tail.size() - 16, 'x') + tail);
    startLoaded();
    ASSERT_EQ(app().store().countOf("patients"), 1u);
    const std::string before = data.read("patients.json.json");
    const std::optional<int64_t> counter = app().store().counter("patients");

    RecordForm* form = typePatient("Asha Rao");
    ASSERT_NE(form, nullptr) << "a refused save keeps the form open";
    EXPECT_EQ(form->findChild<QLabel*>("errorNoticeText")->text().toStdString(),
              translate(storage_texts::kTableFull, {{"what", "patients"}}));
    EXPECT_EQ(find<FieldEditor>("field_name")->findChild<QLineEdit*>("input")->text(), "Asha Rao");
    EXPECT_EQ(app().store().countOf("patients"), 1u) << "nothing went live";
    EXPECT_EQ(app().store().counter("patients"), counter) << "not even the drawn number";
    root->finishWrites();
    settle();
    EXPECT_EQ(data.read("patients.json.json"), before);
    EXPECT_TRUE(app().lastSaveSucceeded()) << "a refusal is not a failed write";
    EXPECT_FALSE(shown("unsavedNotice"));
}

TEST_F(SaveContract, AWriteThatFailsLaterStaysOnScreenUntilASaveSucceeds) {
    leaveAChangeOffDisk();
    EXPECT_EQ(app().store().countOf("patients"), 1u) << "kept in memory";
    ASSERT_TRUE(shown("unsavedNotice"));
    EXPECT_EQ(find<QLabel>("unsavedNoticeText")->text(), "Your last changes are not on disk yet.");

    // Trying again while the disk still refuses: the notice stays.
    QTest::mouseClick(find<QPushButton>("retrySaveButton"), Qt::LeftButton);
    root->finishWrites();
    settle();
    EXPECT_TRUE(shown("unsavedNotice"));

    failWrites(false);
    QTest::mouseClick(find<QPushButton>("retrySaveButton"), Qt::LeftButton);
    root->finishWrites();
    settle();
    EXPECT_FALSE(shown("unsavedNotice"));
    EXPECT_TRUE(app().lastSaveSucceeded());
    EXPECT_NE(data.read("patients.json.json").find("Asha Rao"), std::string::npos);
}

TEST_F(SaveContract, ClosingWithChangesOffDiskAsksAndOnlyAnAnswerQuits) {
    leaveAChangeOffDisk();
    window->close();
    settle();
    EXPECT_TRUE(window->isVisible()) << "never a silent exit";
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), "Your last changes are not on disk yet.");

    answer("keepWindowButton");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(question(), nullptr);

    // Trying again while the disk still refuses asks again once the write has failed.
    window->close();
    settle();
    answer("retryBeforeQuitButton");
    root->finishWrites();
    settle();
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(question(), nullptr);

    answer("quitAndLoseButton");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SaveContract, TryAgainBeforeQuittingClosesOnceTheChangesAreOnDisk) {
    leaveAChangeOffDisk();
    window->close();
    settle();
    failWrites(false);
    answer("retryBeforeQuitButton");
    root->finishWrites();
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(data.read("patients.json.json").find("Asha Rao"), std::string::npos);
}

TEST_F(SaveContract, ABackupBeforeQuittingHoldsWhatIsInMemory) {
    leaveAChangeOffDisk();
    // A backup that cannot be written says why and asks again.
    dialogs->writeFailure = "the stick is full";
    window->close();
    settle();
    answer("backupBeforeQuitButton");
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(question(), nullptr);

    dialogs->writeFailure.reset();
    answer("backupBeforeQuitButton");
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(dialogs->savedBytes.find("Asha Rao"), std::string::npos);
    EXPECT_EQ(dialogs->savedName.rfind("diagnostic-medora-backup-", 0), 0u) << dialogs->savedName;
}

TEST_F(SaveContract, AClosingWindowWaitsForWritesUnderWayThenCloses) {
    startFailable();
    // The writer thread waits at its first step until the test lets it go.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    files->failIf = [opened](const std::string&) {
        opened.wait();
        return false;
    };
    EXPECT_EQ(typePatient("Asha Rao"), nullptr);
    window->close();
    settle();
    EXPECT_TRUE(window->isVisible()) << "a write under way may still fail";
    EXPECT_EQ(question(), nullptr);
    gate.set_value();
    root->finishWrites();
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(question(), nullptr);
    EXPECT_NE(data.read("patients.json.json").find("Asha Rao"), std::string::npos);
}

// Start-up problems of the data folder: the sentence with the path, "Try again" and "Quit".
TEST_F(SaveContract, ADataFolderThatCannotBeMadeIsASentenceInTheWindow) {
    data.write("a-file", "not a folder");
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {
        {"the folder is a file", data.file("a-file")},
        {"a parent is a file", data.file("a-file/records")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRootOptions options;
        options.dataDir = c.folder;
        options.lockWait = std::chrono::milliseconds(0);
        replaceRoot(options, nativeFileSystem());
        int quitCode = -1;
        root->quit = [&](int code) { quitCode = code; };
        root->start();
        settle();
        EXPECT_EQ(root->shell(), nullptr);
        ASSERT_TRUE(shown("folderProblemPage"));
        const QString sentence = find<QLabel>("errorNoticeText")->text();
        EXPECT_TRUE(sentence.startsWith(
            QString::fromStdString("The data folder " + c.folder + " could not be opened (")))
            << sentence.toStdString();
        QTest::mouseClick(find<QPushButton>("quitButton"), Qt::LeftButton);
        EXPECT_EQ(quitCode, 1);
    }

    // Once the folder can be made, "Try again" goes on to the shell.
    std::filesystem::remove(data.file("a-file"));
    QTest::mouseClick(find<QPushButton>("tryAgainButton"), Qt::LeftButton);
    settle();
    EXPECT_NE(root->shell(), nullptr);
    EXPECT_FALSE(shown("folderProblemPage"));
}

}  // namespace
}  // namespace medora::ui::testing
