// Pictures for a person to look at: the welcome panel, the shell with sample data, the record
// form, the list, detail, patient picker, reports, two reports with their charts and one
// waiting for its table then shown with its totals, each in light, dark and Arabic, saved as PNG
// files in the build folder.

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "faulty_file_system.h"
#include "platform/posix/posix_file_system.h"
#include "store/data_folder.h"
#include "store/data_folder_lock.h"
#include "ui/form/choice_editors.h"
#include "ui/form/ref_picker.h"
#include "ui/pages/dashboard_page.h"
#include "ui/records/record_list_screen.h"
#include "ui/reports/report_screens.h"
#include "ui/theme/theme.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

class Screenshots : public UiTest {
protected:
    // `popup`, a window of its own, is drawn over the window's picture where it stands.
    // `settled`: background work delivered first; else the screen as it waits.
    void save(const QString& name, QWidget* popup = nullptr, bool settled = true) {
        if (settled) settle();
        QDir().mkpath(MEDORA_PNG_DIR);
        const QString path = QString(MEDORA_PNG_DIR) + "/" + name + ".png";
        QPixmap picture = window->grab();
        if (popup && popup->isVisible()) {
            QPainter painter(&picture);
            painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                               popup->grab());
        }
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    void click(const char* name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void TearDown() override {
        root->setDark(false);
        UiTest::TearDown();
    }
};

TEST_F(Screenshots, WelcomeShellAndFormInLightDarkAndArabic) {
    startLoaded();
    for (const Look& mode : kLooks) {
        SCOPED_TRACE(mode.name);
        showLook(mode);
        root->shell()->select(0);
        // The dashboard's figures arrive from the background; the form's failed save kept
        // the tables empty, so every mode greets a new user.
        settle();
        ASSERT_TRUE(allTablesEmpty(app()));
        ASSERT_TRUE(shown("welcomePanel"));
        save(QString("welcome-") + mode.name);
        resizeWindow(1000);
        save(QString("welcome-compact-") + mode.name);
        resizeWindow(800);
        save(QString("drawer-closed-") + mode.name);
        root->shell()->openDrawer();
        save(QString("drawer-open-") + mode.name);
        resizeWindow(1280);
        root->shell()->select(2);
        click("newRecordButton");
        save(QString("form-") + mode.name);
        click("saveButton");
        save(QString("form-checks-") + mode.name);
        root->popPage(find("recordForm"));
        settle();
    }
    root->setDark(false);
    root->chooseLanguage("en");
    settle();
    root->shell()->select(0);
    settle();
    click("sampleDataButton");
    settle();
    for (const Look& mode : kLooks) {
        showLook(mode);
        root->shell()->select(0);
        save(QString("dashboard-") + mode.name);
        root->shell()->select(1);
        save(QString("orders-") + mode.name);
        root->shell()->select(1);
        click("newRecordButton");
        save(QString("order-form-") + mode.name);
        root->popPage(find("recordForm"));
        settle();
    }
}

TEST_F(Screenshots, ListDetailAndDashboardInLightDarkAndArabic) {
    startLoaded();
    app().loadSampleData();
    settle();
    for (const Look& mode : kLooks) {
        SCOPED_TRACE(mode.name);
        showLook(mode);
        root->shell()->select(0);
        save(QString("dashboard-%1").arg(mode.name));
        root->shell()->select(1);
        settle();
        save(QString("orders-%1").arg(mode.name));
        auto* list = find<RecordListScreen>("tablePage_orders");
        ASSERT_NE(list, nullptr);
        list->openRow(0);
        save(QString("order-detail-%1").arg(mode.name));
        QWidget* detail = find("recordDetailScreen");
        ASSERT_NE(detail, nullptr);
        root->popPage(detail);
        settle();

        // The patient picker of a new order, searched: the popup is a window of its own, so it
        // is drawn over the window's picture where it stands.
        click("newRecordButton");
        settle();
        auto* patient = find<RefFieldEditor>("field_patient");
        ASSERT_NE(patient, nullptr);
        patient->openPicker("a");
        save(QString("picker-%1").arg(mode.name), patient->picker());
        patient->picker()->hide();
        root->popPage(find("recordForm"));
        settle();

        root->shell()->select(int(app().definition().tables.size()));
        save(QString("reports-%1").arg(mode.name));
        auto* reports = find<ReportsScreen>("reportsPage");
        ASSERT_NE(reports, nullptr);
        for (size_t i : {size_t(0), size_t(1)}) {
            reports->openReport(i);
            save(QString("report-%1-chart-%2").arg(i).arg(mode.name));
            root->popPage(find("reportScreen"));
            settle();
        }
        // Unpaid bills: waiting for its table, then the table with its bold totals.
        reports->openReport(3);
        QCoreApplication::processEvents();
        save(QString("report-3-waiting-%1").arg(mode.name), nullptr, false);
        save(QString("report-3-%1").arg(mode.name));
        root->popPage(find("reportScreen"));
        settle();
    }
    root->chooseLanguage("en");
    settle();
}

TEST_F(Screenshots, StorageNoticeAndFolderInUse) {
    data.write("tests.json.json", "not json");
    startLoaded();
    save("storage-notice-light");
    root->chooseLanguage("ar");
    root->setDark(true);
    save("storage-notice-dark-arabic");
}

TEST_F(Screenshots, FolderInUse) {
    PosixFileSystem files;
    DataFolder folder(files, app().definition().id, data.path());
    auto other = DataFolderLock::acquire(folder, "medora-cli (process 4711)");
    root->start();
    save("folder-in-use-light");
}

TEST_F(Screenshots, ChangesNotOnDiskAndAFolderThatCannotBeOpened) {
    auto files = std::make_shared<medora::testing::FaultyFileSystem>();
    AppRootOptions options;
    options.dataDir = data.path();
    options.lockWait = std::chrono::milliseconds(0);
    replaceRoot(options, files);
    startLoaded();
    files->failIf = [](const std::string& step) { return step.rfind("write ", 0) == 0; };
    app().saveSettings({{"business", "City Lab"}});
    root->finishWrites();
    for (const Look& mode : kLooks) {
        showLook(mode);
        save(QString("unsaved-notice-") + mode.name);
        window->close();
        settle();
        auto* question = find<QMessageBox>("unsavedQuestion");
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(question->grab().save(QString(MEDORA_PNG_DIR) + "/unsaved-question-" +
                                          mode.name + ".png"));
        find<QPushButton>("keepWindowButton")->click();
        settle();
    }
    root->setDark(false);
    root->chooseLanguage("en");
    data.write("a-file", "");
    options.dataDir = data.file("a-file");
    replaceRoot(options, std::make_shared<PosixFileSystem>());
    root->start();
    save("folder-problem-light");
}

}  // namespace
}  // namespace medora::ui::testing
