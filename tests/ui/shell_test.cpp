// The frame: the waiting page, the welcome panel and its two buttons, the rail and the drawer
// across the width thresholds, the keyboard's destinations, and Arabic mirroring.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "base/errors.h"
#include "l10n/localization.h"
#include "platform/posix/posix_file_system.h"
#include "store/data_folder.h"
#include "store/data_folder_lock.h"
#include "ui/pages/dashboard_page.h"
#include "ui/shell/navigation_list.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

// Checks the window's frame from start to shutdown of a notice: what is shown while loading, when
// the data folder is held elsewhere, and once records are there. The tests then move between
// destinations by rail, drawer and keyboard, and switch languages. Background work and timers run
// on the fixture's scheduler, so nothing loads until settle() delivers it and time passes only
// when a test advances it. Files and stored entries that a start should pick up must therefore be
// written before startLoaded().
class Shell : public UiTest {};

TEST_F(Shell, ShowsTheWaitingPageUntilLoadedThenTheWelcomePanel) {
    root->start();
    // Handles Qt's events but leaves the scheduler's work undelivered, which holds the window in
    // its loading state; settle() here would skip past the waiting page.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("waitingPage"));
    EXPECT_EQ(root->shell(), nullptr) << "no navigation while loading";
    EXPECT_EQ(find("navigationRail"), nullptr);
    EXPECT_EQ(scheduler->pending(), 2u) << "records and language load as background work";
    settle();
    EXPECT_EQ(find("waitingPage"), nullptr);
    EXPECT_TRUE(shown("welcomePanel"));
    EXPECT_TRUE(shown("navigationRail"));
    EXPECT_EQ(find<QLabel>("emptyPanelHeading")->text(), "Welcome to Medora");
}

TEST_F(Shell, LoadsWhatTheDataFolderHolds) {
    // Written before the start because the tables are read while loading. One record in one table
    // is enough to replace the welcome.
    data.write("patients.json.json", R"([{"id":"p1","name":"Asha Rao"}])");
    startLoaded();
    EXPECT_EQ(app().store().recordsOf("patients").size(), 1u);
    EXPECT_EQ(find("welcomePanel"), nullptr) << "a table with a record hides the welcome";
}

TEST_F(Shell, AFolderHeldByAnotherProgramIsRefusedUntilItLetsGo) {
    PosixFileSystem files;
    DataFolder folder(files, app().definition().id, data.path());
    // `other` must stay alive for as long as the folder should count as held; its reset() further
    // down is what lets go.
    auto other = DataFolderLock::acquire(folder, "medora-cli (process 4711)");
    root->start();
    settle();
    EXPECT_EQ(root->shell(), nullptr);
    ASSERT_TRUE(shown("folderInUsePage"));
    EXPECT_EQ(find<QLabel>("errorNoticeText")->text(),
              "The data folder is in use by medora-cli (process 4711). Close it and try again; "
              "nothing was changed.");

    // The first retry runs with the lock still held and must land on the same page. Only the one
    // after the reset may build the shell.
    QTest::mouseClick(find<QPushButton>("tryAgainButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("folderInUsePage")) << "still held";
    other.reset();
    QTest::mouseClick(find<QPushButton>("tryAgainButton"), Qt::LeftButton);
    settle();
    ASSERT_NE(root->shell(), nullptr);
    EXPECT_EQ(find("folderInUsePage"), nullptr);
    // The window holds the folder now, so the command line is the one refused.
    EXPECT_THROW(DataFolderLock::acquire(folder, "medora-cli", std::chrono::milliseconds(0)),
                 UserError);
}

TEST_F(Shell, AStorageNoticeStaysUntilDismissed) {
    data.write("tests.json.json", "not json");
    startLoaded();
    ASSERT_TRUE(shown("storageNotices"));
    const QString text = find<QLabel>("errorNoticeText")->text();
    EXPECT_TRUE(text.startsWith("The file " + QString::fromStdString(data.file("tests.json.json")) +
                                " could not be read"))
        << text.toStdString();
    // Loading the sample data changes the tables and rebuilds what is on screen, yet the notice
    // has to survive it.
    QTest::mouseClick(find<QPushButton>("sampleDataButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("storageNotices")) << "a change does not dismiss it";
    QTest::mouseClick(find<QPushButton>("dismissStorageNotice"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown("storageNotices"));
    // Dismissing clears the application's own list as well as the widget, so a later rebuild has
    // nothing to show again.
    EXPECT_TRUE(app().storageNotices().empty());
}

TEST_F(Shell, TryWithSampleDataFillsTheTablesAndTheDashboardShowsTiles) {
    startLoaded();
    QTest::mouseClick(find<QPushButton>("sampleDataButton"), Qt::LeftButton);
    settle();
    EXPECT_GT(app().store().recordsOf("orders").size(), 0u);
    EXPECT_GT(app().store().recordsOf("tests").size(), 0u);
    EXPECT_EQ(find("welcomePanel"), nullptr);
    EXPECT_TRUE(shown("dashboardTiles"));
    EXPECT_EQ(root->shell()->selected(), 0);
}

TEST_F(Shell, StartWithMyOwnRecordsOpensTheFirstNavigableTable) {
    startLoaded();
    QTest::mouseClick(find<QPushButton>("startOwnButton"), Qt::LeftButton);
    settle();
    // Index 0 is the dashboard, so 1 is the first table in the navigation, here the orders.
    EXPECT_EQ(root->shell()->selected(), 1);
    EXPECT_TRUE(shown("tablePage_orders"));
    EXPECT_TRUE(shown("newRecordButton"));
}

TEST_F(Shell, RailAndDrawerFollowTheWidthAndKeepTheSelection) {
    startLoaded();
    root->shell()->select(3);
    struct Case {
        int width;
        NavigationList::Form form;
    };
    // The pairs 1200/1199 and 900/899 pin the limits: extended from 1200, compact from 900 to
    // 1199, drawer below 900. One window goes through the list in order, so the last rows also
    // test the way back up, from drawer to compact and from drawer straight to extended.
    const Case cases[] = {
        {1300, NavigationList::Form::ExtendedRail}, {1200, NavigationList::Form::ExtendedRail},
        {1199, NavigationList::Form::CompactRail},  {900, NavigationList::Form::CompactRail},
        {899, NavigationList::Form::Drawer},        {1000, NavigationList::Form::CompactRail},
        {600, NavigationList::Form::Drawer},        {1280, NavigationList::Form::ExtendedRail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        resizeWindow(c.width);
        auto* rail = find<NavigationList>("navigationRail");
        EXPECT_EQ(root->shell()->navigationForm(), c.form);
        EXPECT_EQ(root->shell()->selected(), 3);
        EXPECT_TRUE(shown("tablePage_tests"));
        const bool drawer = c.form == NavigationList::Form::Drawer;
        EXPECT_EQ(rail->isVisible(), !drawer);
        EXPECT_EQ(shown("menuButton"), drawer);
        // The rail still exists in drawer form but is hidden, so its form and row are compared
        // only while it is on screen.
        if (!drawer) {
            EXPECT_EQ(rail->form(), c.form);
            EXPECT_EQ(rail->currentRow(), 3);
        }
    }
}

TEST_F(Shell, TheDrawerOpensFromTheMenuButtonAndClosesWhenARowIsChosen) {
    startLoaded();
    resizeWindow(800);
    root->shell()->select(2);
    QTest::mouseClick(find<QWidget>("menuButton"), Qt::LeftButton);
    auto* drawer = find<NavigationList>("navigationDrawer");
    ASSERT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->currentRow(), 2);
    // Down moves from row 2 to row 3 and Return chooses it; the drawer then closes by itself.
    QTest::keyClick(drawer, Qt::Key_Down);
    QTest::keyClick(drawer, Qt::Key_Return);
    settle();
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_EQ(root->shell()->selected(), 3);
    EXPECT_TRUE(shown("tablePage_tests"));
    // Widening the window brings back the rail, which must show the row chosen in the drawer.
    resizeWindow(1000);
    EXPECT_EQ(find<NavigationList>("navigationRail")->currentRow(), 3);
}

TEST_F(Shell, CtrlAndADigitSelectsThatDestination) {
    startLoaded();
    // A digit selects the index one below it: 3 gives index 2, the patients. There are seven
    // destinations, so 9 has none and must leave the page alone. It has to follow the 1, since it
    // expects the dashboard to be still showing.
    const std::pair<Qt::Key, const char*> cases[] = {
        {Qt::Key_3, "tablePage_patients"}, {Qt::Key_5, "tablePage_doctors"},
        {Qt::Key_6, "reportsPage"},        {Qt::Key_7, "settingsPage"},
        {Qt::Key_1, "dashboardPage"},      {Qt::Key_9, "dashboardPage"},
    };
    for (const auto& [key, page] : cases) {
        SCOPED_TRACE(page);
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(shown(page));
    }
}

TEST_F(Shell, ArabicMirrorsTheWholeWindowAndEnglishRestoresIt) {
    startLoaded();
    // Gives the rail's left edge in window coordinates, looking the rail up on each call because a
    // language change may replace it.
    auto railX = [this] {
        return find<QWidget>("navigationRail")->mapTo(window.get(), QPoint(0, 0)).x();
    };
    EXPECT_EQ(railX(), 0);
    root->chooseLanguage("ar");
    settle();
    EXPECT_EQ(localization().currentLanguage(), "ar");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(railX(), window->width() / 2) << "the rail sits at the right edge";
    EXPECT_EQ(secure->entries["qv.lang.v1"], "ar") << "the choice is stored";
    auto* rail = find<NavigationList>("navigationRail");
    // Only a difference from the English text is required, so rewording a translation does not
    // break the test.
    EXPECT_NE(rail->item(0)->text(), "Dashboard");
    EXPECT_NE(find<QLabel>("emptyPanelHeading")->text(), "Welcome to Medora");

    root->chooseLanguage("en");
    settle();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(railX(), 0);
    EXPECT_EQ(find<NavigationList>("navigationRail")->item(0)->text(), "Dashboard");
}

TEST_F(Shell, TheStoredLanguageIsRestoredAtStart) {
    // The entry has to be there before the start, since the language is read during loading. Urdu
    // is written from right to left, so the direction shows that the choice took effect.
    secure->entries["qv.lang.v1"] = "ur";
    startLoaded();
    EXPECT_EQ(localization().currentLanguage(), "ur");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

TEST_F(Shell, TheLanguageMenuListsTheSeventeenLanguagesOnceRestored) {
    startLoaded();
    auto* menu = find<QWidget>("languageMenu");
    ASSERT_NE(menu, nullptr);
    // Every action of the menu counts, a separator too, so adding one would change this number.
    EXPECT_EQ(menu->actions().size(), 17);
}

}  // namespace
}  // namespace medora::ui::testing

namespace medora::ui::testing {
namespace {

TEST_F(Shell, TheMessageBarShowsATranslatedSentenceForFourSeconds) {
    startLoaded();
    root->chooseLanguage("de");
    settle();
    root->showMessage("Saved.");
    auto* bar = find<QLabel>("messageBar");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_NE(bar->text(), "Saved.") << "translated";
    // Moves the scheduler's clock without real waiting. The second sentence appears at 3999 ms and
    // must last until 7999: at 7998 the bar is still visible, and one millisecond later it is
    // gone. Had the first timer kept running, the bar would have vanished at 4000.
    scheduler->advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(bar->isVisible());
    root->showMessage("Saved.");
    scheduler->advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(bar->isVisible()) << "a new sentence starts its 4 seconds anew";
    scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(Shell, QtsOwnTextsFollowTheLanguage) {
    startLoaded();
    const std::pair<const char*, const char*> cases[] = {
        {"de", "Abbrechen"}, {"fr", "Annuler"}, {"en", "Cancel"}};
    for (const auto& [code, cancel] : cases) {
        SCOPED_TRACE(code);
        root->chooseLanguage(code);
        settle();
        // Asks for a text from Qt's own catalogue, not the application's. English comes last,
        // after German and French, to show that the earlier translations are taken out again.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    }
}

TEST_F(Shell, F1ListsTheKeyboardShortcuts) {
    startLoaded();
    QTest::keyClick(window.get(), Qt::Key_F1);
    settle();
    auto* dialog = find<QWidget>("shortcutsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace medora::ui::testing
