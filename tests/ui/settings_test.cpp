// The settings page driven as a person drives it: business details and currency saved and
// printed on the next lab report, the decimals switch that changes nothing without "Save",
// edits that survive a rebuild, restore with its refusals and its restore point, the language
// switch that mirrors the window; then the update button and its dialog. PNGs of the page in
// light, dark and Arabic and of the dialog go to the build folder.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include "app/app_controller.h"
#include "l10n/localization.h"
#include "lab/lab_documents.h"
#include "pdf_reading.h"
#include "platform/http_client.h"
#include "platform/url_opener.h"
#include "store/backup_format.h"
#include "ui/common/message_bar.h"
#include "ui/theme/theme.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

void savePng(QWidget* widget, const QString& name) {
    QDir().mkpath(MEDORA_PNG_DIR);
    const QString path = QString(MEDORA_PNG_DIR) + "/" + name + ".png";
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

class SettingsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
    }
    // Settings is the last destination: after the dashboard, the tables and the reports.
    int settingsIndex() {
        // The dashboard holds index 0, so counting starts at 1. Each table adds one only if it is
        // in the navigation, and the reports add one only if there are any. Four navigable tables
        // with reports give 1 + 4 + 1 = 6.
        int index = 1;
        for (const TableDef& table : app().definition().tables) index += table.inNavigation;
        return index + (app().definition().reports.empty() ? 0 : 1);
    }
    // A failed ASSERT here ends only this helper; the calling test records the failure and carries
    // on.
    void openSettings() {
        root->shell()->select(settingsIndex());
        settle();
        ASSERT_TRUE(shown("settingsPage"));
    }
    // Selecting the dashboard in between is what discards unsaved edits, so the page that comes
    // back shows stored values.
    void leaveAndReturn() {
        root->shell()->select(0);
        settle();
        openSettings();
    }
    // Sends real keystrokes because QLineEdit emits textEdited for typing but not for setText. The
    // old text is selected and deleted first, so an empty `text` leaves the box empty.
    void type(const char* box, const QString& text) {
        auto* edit = find<QLineEdit>(box);
        ASSERT_NE(edit, nullptr) << box;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void click(const char* name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // A missing bar and a hidden one both give an empty string, so comparing with "" asserts that
    // nothing is being said.
    QString message() {
        auto* bar = find<MessageBar>("messageBar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // The whole store as one backup text: comparing two snapshots shows a change in any record or
    // setting the backup holds, without naming it.
    std::string snapshot() { return buildBackupJson(app().definition(), app().store()); }
    // What the next lab report prints, through the window's own road to paper.
    std::string printedLabReport() {
        // Needs at least one order, so the sample data must be loaded before this is called.
        RecordPtr order = app().store().recordsOf("orders")[0];
        app().printDocument(labReportDocument(*order, app().store()), {});
        settle();
        QWidget* preview = find("printPreview");
        if (!preview) return "no preview";
        QTest::mouseClick(preview->findChild<QPushButton*>("printButton"), Qt::LeftButton);
        // The preview is removed and the deletion delivered by settle(), so a second call in the
        // same test finds its own preview. The last job is read for the same reason: jobs pile up
        // over the test.
        preview->deleteLater();
        settle();
        return systemPrinter->jobs.empty()
                   ? "nothing printed"
                   : medora::testing::PdfFile(systemPrinter->jobs.back().pdf).text();
    }
};

TEST_F(SettingsTest, BusinessDetailsAndCurrencyAreSavedAndPrinted) {
    app().loadSampleData();
    settle();
    openSettings();
    // The box shows a currency although the settings hold none yet; the contains() check below
    // proves that "Rs" is only a default until the first save.
    EXPECT_EQ(find<QLineEdit>("setting_currency")->text(), "Rs");
    EXPECT_EQ(find<QLineEdit>("setting_business")->text(), "");
    EXPECT_FALSE(app().store().settings().contains("currency"));

    // The spaces around the name are typed on purpose: "  City Lab " must be stored as "City Lab".
    type("setting_business", "  City Lab ");
    type("setting_footer", "Thank you.");
    click("saveSettingsButton");
    EXPECT_EQ(message(), "Saved.");
    const ValueMap& saved = app().store().settings();
    EXPECT_EQ(saved.get("business").toText(), "City Lab");
    EXPECT_EQ(saved.get("currency").toText(), "Rs");  // stored explicitly now
    EXPECT_EQ(saved.get("address").toText(), "");
    std::string printed = printedLabReport();
    EXPECT_NE(printed.find("City Lab"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Thank you."), std::string::npos) << printed;

    // Clearing the name stores an empty text under the key and does not drop the key. The report
    // then prints its placeholder heading in place of a name.
    type("setting_business", "");
    click("saveSettingsButton");
    ASSERT_TRUE(app().store().settings().contains("business"));
    EXPECT_EQ(app().store().settings().get("business").toText(), "");
    printed = printedLabReport();
    EXPECT_NE(printed.find("Your business name"), std::string::npos) << printed;

    // A text that cannot print on one line is refused, and nothing is stored.
    const ValueMap before = app().store().settings();
    // A typed tab would act as the Tab key and move the focus, so the text is set directly.
    // setText does not emit textEdited, so the signal is sent by hand to make the page notice the
    // edit.
    find<QLineEdit>("setting_phone")->setText("555\t0123");
    emit find<QLineEdit>("setting_phone")->textEdited("555\t0123");
    click("saveSettingsButton");
    EXPECT_EQ(message(), "\"Phone\" must be one line of text.");
    EXPECT_EQ(app().store().settings(), before);
}

TEST_F(SettingsTest, EditsLiveUntilTheDestinationIsLeftAndDecimalsNeedSave) {
    app().loadSampleData();
    settle();
    openSettings();
    const std::string before = snapshot();
    // Ticking the switch is only an edit: the money format is still at 0 decimals after the
    // rebuild below, and reaches 2 only once Save is clicked at the end.
    find<QCheckBox>("decimalsSwitch")->setChecked(true);
    type("setting_address", "12 Main Road");
    // A change elsewhere rebuilds the page; the unsaved edits stay.
    app().saveRecord(*app().newRecord(app().definition().tableByKey("doctors")),
                     {{"name", "Dr. New"}});
    settle();
    EXPECT_TRUE(find<QCheckBox>("decimalsSwitch")->isChecked());
    EXPECT_EQ(find<QLineEdit>("setting_address")->text(), "12 Main Road");
    EXPECT_EQ(app().moneyFormat().decimals, 0);

    // Unlike the rebuild above, leaving the destination drops both edits, and neither had reached
    // the store.
    leaveAndReturn();
    EXPECT_FALSE(find<QCheckBox>("decimalsSwitch")->isChecked());
    EXPECT_EQ(find<QLineEdit>("setting_address")->text(), "");
    EXPECT_FALSE(app().store().settings().contains("decimals"));
    EXPECT_EQ(app().moneyFormat().decimals, 0);

    find<QCheckBox>("decimalsSwitch")->setChecked(true);
    click("saveSettingsButton");
    EXPECT_EQ(app().moneyFormat().decimals, 2);
}

TEST_F(SettingsTest, RestoreRefusesForeignFilesAndKeepsARestorePoint) {
    app().loadSampleData();
    settle();
    openSettings();
    click("saveBackupButton");
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // rest of the name is left open.
    EXPECT_EQ(dialogs->savedName.rfind("diagnostic-medora-backup-", 0), 0u);
    const std::string backup = dialogs->savedBytes;
    ASSERT_EQ(backup, snapshot());
    EXPECT_EQ(message(), "");  // a saved backup says nothing

    // Makes the store differ from the backup; without this record a restore that did nothing would
    // pass the comparison further down.
    app().saveRecord(*app().newRecord(app().definition().tableByKey("doctors")),
                     {{"name", "Dr. Since Backup"}});
    settle();
    const std::string beforeRestore = snapshot();

    // `size` is the file size the dialog reports, apart from the bytes it hands over. The second
    // case pairs two bytes of content with a size one past the limit, so the size refusal is
    // tested without building a huge file.
    struct Case {
        std::string bytes;
        std::optional<size_t> size;
        QString message;
    } refusals[] = {
        {"{\"format\":\"tessory-other-app-backup\",\"tables\":{}}",
         {},
         "This is not a Medora backup file."},
        {"{}", maxBackupBytes(app().definition()) + 1,
         QString::fromStdString(backupTooLargeMessage(app().definition()))},
    };
    for (const Case& c : refusals) {
        dialogs->nextOpenBytes = c.bytes;
        dialogs->nextOpenSize = c.size;
        click("restoreBackupButton");
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(snapshot(), beforeRestore);
    }
    // Restore points are made only when a restore goes ahead: the two refusals have not even
    // created the folder.
    EXPECT_FALSE(data.exists("restore-points"));

    dialogs->nextOpenBytes = backup;
    // Clears the oversized figure left by the last refusal, which would otherwise apply to this
    // good file as well.
    dialogs->nextOpenSize.reset();
    click("restoreBackupButton");
    EXPECT_EQ(snapshot(), backup);
    const QString said = message();
    const QString prefix = "Backup restored. Your records from before are kept in ";
    ASSERT_TRUE(said.startsWith(prefix)) << said.toStdString();
    // What follows the prefix is the path and a closing full stop; chopped(1) removes the stop so
    // that the path can be opened.
    const std::string kept = said.mid(prefix.size()).chopped(1).toStdString();
    EXPECT_EQ(kept.rfind(data.path() + "/restore-points/diagnostic-medora-before-restore-", 0), 0u);

    // The wrong restore undone from its restore point.
    dialogs->nextOpenBytes = medora::testing::realFiles().readFile(kept, 1 << 26).bytes;
    // The restore point is an ordinary backup file, so it goes back in through the same button and
    // brings back the doctor added since the backup.
    click("restoreBackupButton");
    EXPECT_EQ(snapshot(), beforeRestore);
}

TEST_F(SettingsTest, TheLanguageSwitchMirrorsTheWindowAndBack) {
    openSettings();
    // setCurrentIndex alone does not emit activated, which QComboBox keeps for a choice made by
    // the user, so it is emitted by hand. The box is looked up on every call because a language
    // change may replace the page. findData gives -1 for an unknown code, hence the check.
    auto choose = [this](const char* code) {
        auto* box = find<QComboBox>("languageBox");
        ASSERT_NE(box, nullptr);
        const int index = box->findData(QString(code));
        ASSERT_GE(index, 0) << code;
        box->setCurrentIndex(index);
        emit box->activated(index);
        settle();
    };
    choose("ar");
    EXPECT_EQ(localization().currentLanguage(), "ar");
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(shown("settingsPage"));
    EXPECT_EQ(find<QComboBox>("languageBox")->currentData().toString(), "ar");
    choose("en");
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(find<QPushButton>("saveSettingsButton")->text(), "Save");
}

TEST_F(SettingsTest, PicturesInLightDarkAndArabic) {
    app().saveSettings({{"business", "City Lab"}, {"address", "12 Main Road, Nairobi"}});
    settle();
    // Tall enough for the whole page.
    resizeWindow(1280, 1000);
    for (const Look& mode : kLooks) {
        showLook(mode);
        openSettings();
        auto* decimals = find<QCheckBox>("decimalsSwitch");
        decimals->setChecked(true);
        savePng(window.get(), QString("settings-") + mode.name);
        // A ticked box shows its tick on the fill, not a plain filled square.
        QStyleOptionButton option;
        option.initFrom(decimals);
        // The style says where the indicator sits inside the check box. The rectangle is used
        // directly as pixel positions in the grabbed image, which fits a device pixel ratio of 1.
        const QRect box = decimals->style()
                              ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, decimals)
                              .adjusted(3, 3, -3, -3);  // inside the rounded corners
        const QImage image = decimals->grab().toImage();
        // Adds up the differences of the three channels and allows less than 60, so edge smoothing
        // still counts: 10 + 20 + 29 = 59 is near, 60 is not.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   60;
        };
        int tick = 0, fill = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1, so these are pixel counts. A plain filled square
                // would give plenty of `fill` and next to no `tick`, which is why both have a
                // minimum.
                tick += near(c, root->theme().onPrimary);
                fill += near(c, root->theme().primary);
            }
        EXPECT_GT(tick, 4) << mode.name;
        EXPECT_GT(fill, 20) << mode.name;
    }
    root->setDark(false);
}

// An HTTP client that answers every GET with one version file and counts the requests.
class VersionFile : public HttpClient {
public:
    HttpResponse post(const std::string&, const std::string&, std::chrono::milliseconds) override {
        return {404, ""};
    }
    // Address and time limit are recorded together, so the same index in both lists belongs to one
    // request. The answer ends in a newline, yet the dialog is expected to show a bare "1.0.4".
    HttpResponse get(const std::string& url, std::chrono::milliseconds limit) override {
        urls.push_back(url);
        limits.push_back(limit);
        return {200, "1.0.4\n"};
    }
    std::vector<std::string> urls;
    std::vector<std::chrono::milliseconds> limits;
};

// Notes each address instead of starting a browser, so a test can tell what would have been
// opened.
class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return false;  // not looked at
    }
    std::vector<std::string> opened;
};

class UpdateTest : public UiTest {
protected:
    // The order matters: the base set-up must find the variable, the client and the opener already
    // in place. The variable is removed straight afterwards so that later tests in the same
    // process do not inherit it.
    void SetUp() override {
        qputenv("MEDORA_DOWNLOAD_URL", "http://127.0.0.1:9/downloads/");
        http = versionFile;
        urlOpener = opener;
        UiTest::SetUp();
        qunsetenv("MEDORA_DOWNLOAD_URL");
    }
    // Held by their concrete types while the fixture uses the same objects through its own
    // members, so the tests can read what was recorded.
    std::shared_ptr<VersionFile> versionFile = std::make_shared<VersionFile>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(UpdateTest, ANewerVersionShowsTheButtonAndItsDialogDownloadsTheInstaller) {
    // Nothing is asked before the title bar exists.
    EXPECT_TRUE(versionFile->urls.empty());
    startLoaded();
    ASSERT_EQ(versionFile->urls,
              std::vector<std::string>{"http://127.0.0.1:9/downloads/diagnostic-medora.version"});
    EXPECT_EQ(versionFile->limits[0], std::chrono::seconds(6));
    auto* button = find<QToolButton>("updateButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Update");

    // A new language rebuilds the title bar without asking again.
    root->chooseLanguage("fr");
    settle();
    EXPECT_EQ(versionFile->urls.size(), 1u);
    ASSERT_NE(find<QToolButton>("updateButton"), nullptr);
    // The button is looked up again because the rebuilt title bar has a new one; the pointer from
    // before the language change must not be used.
    EXPECT_EQ(find<QToolButton>("updateButton")->text(),
              QString::fromStdString(translate("Update")));
    EXPECT_EQ(localization().currentLanguage(), "fr");
    root->chooseLanguage("en");
    settle();

    QTest::mouseClick(find<QToolButton>("updateButton"), Qt::LeftButton);
    settle();
    QWidget* dialog = find("updateDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("updateMessage")->text(),
              "Version 1.0.4 is ready. You are using 1.0.3. Download it and install it over this "
              "one; your records stay as they are.");
    savePng(dialog, "update-dialog");
    // "Later" closes the dialog and opens nothing, and the button stays, so the dialog can be
    // opened a second time below.
    QTest::mouseClick(dialog->findChild<QPushButton*>("laterButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(find("updateDialog"), nullptr);
    EXPECT_TRUE(opener->opened.empty());

    QTest::mouseClick(find<QToolButton>("updateButton"), Qt::LeftButton);
    settle();
    // The dialog closes although the opener returns false, and the installer's address is opened
    // exactly once.
    QTest::mouseClick(find("updateDialog")->findChild<QPushButton*>("downloadUpdateButton"),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(find("updateDialog"), nullptr);
    EXPECT_EQ(opener->opened,
              std::vector<std::string>{"http://127.0.0.1:9/downloads/diagnostic-medora-setup.exe"});
    // Still announced for the rest of the run.
    EXPECT_NE(find<QToolButton>("updateButton"), nullptr);
}

}  // namespace
}  // namespace medora::ui::testing
