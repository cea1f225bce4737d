#include "ui_fixture.h"

#include <QTest>

#include "l10n/localization.h"
#include "lab/lab_definition.h"
#include "platform/posix/posix_file_system.h"

namespace medora::ui::testing {

void UiTest::SetUp() {
    scheduler = std::make_shared<medora::testing::QueuedScheduler>(clock);
    secure = std::make_shared<medora::testing::MemorySecureStore>();
    services.scheduler = scheduler;
    services.secureStore = secure;
    services.systemLocales = std::make_shared<EnglishLocales>();
    systemPrinter = std::make_shared<RecordingPrintService>();
    services.printService = systemPrinter;
    dialogs = std::make_shared<medora::testing::MemoryDialogs>();
    services.fileDialogs = dialogs;
    services.http = http;
    services.urlOpener = urlOpener;
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    AppRootOptions options;
    options.dataDir = data.path();
    options.lockWait = std::chrono::milliseconds(0);
    options.definition = std::make_shared<const AppDefinition>(laboratoryDefinition());
    root = new AppRoot(services, std::make_shared<PosixFileSystem>(), clock, options, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

void UiTest::replaceRoot(AppRootOptions options, std::shared_ptr<FileSystem> files) {
    // The old root goes before its successor is built over the window; widget pointers taken from
    // it dangle from here on.
    delete root;
    // The laboratory unless the test names another application.
    if (!options.definition)
        options.definition = std::make_shared<const AppDefinition>(laboratoryDefinition());
    root = new AppRoot(services, std::move(files), clock, std::move(options), window.get());
    window->layout()->addWidget(root);
    root->show();
}

void UiTest::TearDown() {
    // The window is root's parent, so this deletes both.
    window.reset();
    // Every test starts in English whatever it switched to.
    localization().setLanguage("en");
    // The direction belongs to the one QApplication that all tests share, so a right-to-left
    // layout would carry over.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

void UiTest::settle() {
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents();
        bool delivered = false;
        while (scheduler->deliverNext()) delivered = true;
        QCoreApplication::processEvents();
        // A quiet round ends the loop from the fifth on (round 4); work that keeps queueing more
        // stops at 50 rounds.
        if (!delivered && round > 3) break;
    }
    // processEvents leaves deleteLater objects alive when no event loop runs, so they are deleted
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void UiTest::showLook(const Look& look) {
    root->setDark(look.dark);
    root->chooseLanguage(look.language);
    settle();
}

void UiTest::startLoaded() {
    root->start();
    settle();
    ASSERT_NE(root->shell(), nullptr);
}

void UiTest::resizeWindow(int width, int height) {
    window->resize(width, height);
    // Lets the layout follow the new size without delivering background work.
    QCoreApplication::processEvents();
}

}  // namespace medora::ui::testing
