// The sync card and its dialog driven as a person drives them, against a real sync server on
// the loopback: turning on (with its checks in the dialog and the card busy meanwhile), a
// wrong password on a second device, a run under way, no connection, turning off, a new
// password set elsewhere, keys that no secure store keeps; then two windows on two data
// folders that keep the same records while a form is open. PNGs of the card go to the build
// folder.

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <set>

#include "app/app_controller.h"
#include "l10n/language.h"
#include "l10n/localization.h"
#include "lab/lab_definition.h"
#include "platform/curl/curl_http_client.h"
#include "platform/posix/posix_file_system.h"
#include "sync/client/sync_controller.h"
#include "sync_server_process.h"
#include "ui/common/message_bar.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kPassword = "tubes and slides";
constexpr const char* kWrongPassword = "slides and tubes";

const QString kWrongPasswordText = "That is not the sync password set on your other device.";
const QString kChangedElsewhere =
    "The sync password was changed on another device. Turn sync on again with the new password.";

// One device: a window of its own over its own data folder and secure store; the scheduler,
// clock and HTTP client are the test's.
struct Device {
    medora::testing::TempDir data;
    std::shared_ptr<medora::testing::MemorySecureStore> secure =
        std::make_shared<medora::testing::MemorySecureStore>();
    std::unique_ptr<QWidget> window;
    AppRoot* root = nullptr;

    template <class T = QWidget>
    T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    bool shown(const QString& name) const {
        QWidget* w = find(name);
        return w && w->isVisible();
    }
    AppController& app() const { return root->controller(); }
    SyncController& sync() const { return *root->context().sync(); }
    QString status() const {
        auto* label = find<QLabel>("syncStatus");
        return label && label->isVisible() ? label->text() : QString();
    }
    QString message() const {
        auto* bar = find<MessageBar>("messageBar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
};

class SyncCardTest : public UiTest {
protected:
    void SetUp() override {
        account = server.addAccount("lab");
        server.start();
        qputenv("MEDORA_SYNC_URL", QByteArray::fromStdString(server.url()));
        http = std::make_shared<CurlHttpClient>();
        UiTest::SetUp();
        startLoaded();
        first.window.reset(window.release());
        first.root = root;
        first.secure = secure;
    }
    void TearDown() override {
        window.reset(first.window.release());
        second.window.reset();
        qunsetenv("MEDORA_SYNC_URL");
        UiTest::TearDown();
    }

    // A second device beside the first.
    void startSecond() {
        PlatformServices own = services;
        own.secureStore = second.secure;
        second.window = std::make_unique<QWidget>();
        second.window->resize(1280, 900);
        AppRootOptions options;
        options.dataDir = second.data.path();
        options.lockWait = milliseconds(0);
        options.definition = std::make_shared<const AppDefinition>(laboratoryDefinition());
        second.root = new AppRoot(own, std::make_shared<PosixFileSystem>(), clock, options,
                                  second.window.get());
        auto* layout = new QVBoxLayout(second.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(second.root);
        second.window->show();
        second.root->start();
        settle();
        ASSERT_NE(second.root->shell(), nullptr);
    }

    int settingsIndex(const Device& device) {
        int index = 1;
        for (const TableDef& table : device.app().definition().tables) index += table.inNavigation;
        return index + (device.app().definition().reports.empty() ? 0 : 1);
    }
    void openSettings(Device& device) {
        device.root->shell()->select(settingsIndex(device));
        settle();
        ASSERT_TRUE(device.shown("syncCard"));
    }
    void click(Device& device, const char* name, bool thenSettle = true) {
        auto* button = device.find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        // Without the background work: what the window shows while it is under way.
        QCoreApplication::processEvents();
        if (thenSettle) settle();
    }
    void type(Device& device, const char* box, const QString& text) {
        auto* edit = device.find<QLineEdit>(box);
        ASSERT_NE(edit, nullptr) << box;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Opens the dialog and fills it; the confirming click is the caller's.
    void fillDialog(Device& device, const char* opener, const QString& password,
                    const QString& again) {
        click(device, opener);
        ASSERT_TRUE(device.shown("syncDialog"));
        type(device, "syncPassword", password);
        type(device, "syncPasswordAgain", again);
        type(device, "syncAccountKey", QString::fromStdString(account));
    }
    void turnOn(Device& device, const QString& password = kPassword) {
        fillDialog(device, "turnOnSyncButton", password, password);
        click(device, "syncConfirmButton");
    }
    // Both windows on, the second joining with the first one's password.
    void turnOnBoth() {
        openSettings(first);
        turnOn(first);
        startSecond();
        openSettings(second);
        turnOn(second);
    }

    medora::testing::TempDir serverDir;
    medora::testing::ServerProcess server{serverDir.file("sync.db")};
    std::string account;
    Device first;
    Device second;
};

TEST_F(SyncCardTest, TurningOnChecksTheDialogShowsProgressAndAWrongPasswordLeavesTheOtherOff) {
    openSettings(first);
    EXPECT_TRUE(first.shown("turnOnSyncButton"));
    EXPECT_EQ(first.status(), "");

    // The dialog refuses what would fail, keeping what was typed.
    const struct {
        QString password, again, error;
    } refused[] = {
        {"short", "short", "Use at least 8 characters."},
        {kPassword, "tubes and slidez", "The two passwords are not the same."},
    };
    for (const auto& c : refused) {
        fillDialog(first, "turnOnSyncButton", c.password, c.again);
        click(first, "syncConfirmButton");
        ASSERT_TRUE(first.shown("syncDialog"));
        auto* error = first.find<ErrorNotice>("syncDialogError");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.error);
        EXPECT_EQ(first.find<QLineEdit>("syncPasswordAgain")->text(), c.again);
        click(first, "syncCancelButton");
        EXPECT_FALSE(first.shown("syncDialog"));
        EXPECT_FALSE(first.sync().isOn());
    }

    // The derivation and the exchange run in the background: the card says so meanwhile.
    fillDialog(first, "turnOnSyncButton", kPassword, kPassword);
    click(first, "syncConfirmButton", false);
    EXPECT_FALSE(first.shown("syncDialog"));
    EXPECT_TRUE(first.shown("syncBusy"));
    EXPECT_EQ(first.status(), "Turning on sync…");
    settle();
    EXPECT_TRUE(first.sync().isOn());
    EXPECT_EQ(first.message(), "Sync is on.");
    EXPECT_TRUE(first.status().startsWith("Sync is on. Last synced "))
        << first.status().toStdString();
    EXPECT_TRUE(first.shown("syncNowButton"));
    EXPECT_TRUE(first.sync().periodicTimer());

    // A second device with another password is refused and stays off.
    startSecond();
    openSettings(second);
    turnOn(second, kWrongPassword);
    EXPECT_EQ(second.message(), kWrongPasswordText);
    EXPECT_FALSE(second.sync().isOn());
    EXPECT_TRUE(second.shown("turnOnSyncButton"));
    EXPECT_FALSE(second.secure->entries.count("qv.sync.v1"));
    turnOn(second);
    EXPECT_TRUE(second.sync().isOn());
    EXPECT_TRUE(second.secure->entries.count("qv.sync.v1"));
}

TEST_F(SyncCardTest, ARunUnderWayNoConnectionAndTurningOff) {
    openSettings(first);
    turnOn(first);
    ASSERT_TRUE(first.sync().isOn());

    click(first, "syncNowButton", false);
    EXPECT_EQ(first.status(), "Syncing…");
    EXPECT_FALSE(first.find<QPushButton>("syncNowButton")->isEnabled());
    settle();
    EXPECT_TRUE(first.find<QPushButton>("syncNowButton")->isEnabled());

    server.stop();
    click(first, "syncNowButton");
    EXPECT_EQ(first.status(), "No connection. Sync will try again later.");
    EXPECT_TRUE(first.sync().isOn());
    EXPECT_TRUE(first.shown("syncNowButton"));

    click(first, "turnOffSyncButton");
    EXPECT_FALSE(first.sync().isOn());
    EXPECT_TRUE(first.shown("turnOnSyncButton"));
    EXPECT_FALSE(first.shown("syncNowButton"));
    EXPECT_FALSE(first.sync().periodicTimer());
    EXPECT_FALSE(first.secure->entries.count("qv.sync.v1"));
}

TEST_F(SyncCardTest, ANewPasswordSetElsewhereAfterItsConfirmationTurnsThisDeviceOff) {
    turnOnBoth();
    ASSERT_TRUE(second.sync().isOn());

    // Cancelled at the confirmation: nothing changes anywhere.
    fillDialog(second, "newSyncPasswordButton", "a new password", "a new password");
    click(second, "syncConfirmButton");
    EXPECT_TRUE(second.shown("syncReplaceQuestion"));
    click(second, "syncReplaceCancelButton");
    EXPECT_FALSE(second.shown("syncDialog"));
    click(first, "syncNowButton");
    EXPECT_TRUE(first.sync().isOn());

    fillDialog(second, "newSyncPasswordButton", "a new password", "a new password");
    click(second, "syncConfirmButton");
    click(second, "syncReplaceButton");
    EXPECT_TRUE(second.sync().isOn());
    EXPECT_EQ(second.message(), "Sync is on.");

    click(first, "syncNowButton");
    EXPECT_FALSE(first.sync().isOn());
    EXPECT_TRUE(first.shown("turnOnSyncButton"));
    ASSERT_TRUE(first.shown("syncError"));
    EXPECT_EQ(first.find<QLabel>("syncError")->text(), kChangedElsewhere);
    EXPECT_FALSE(first.sync().periodicTimer());
    // The new password lets it back in.
    turnOn(first, "a new password");
    EXPECT_TRUE(first.sync().isOn());
    EXPECT_FALSE(first.shown("syncError"));
}

TEST_F(SyncCardTest, KeysNoSecureStoreKeepsLastThisRunAndTheCardSaysSo) {
    first.secure->failWrites = true;
    openSettings(first);
    turnOn(first);
    EXPECT_TRUE(first.sync().isOn());
    ASSERT_TRUE(first.shown("syncMemoryOnly"));
    EXPECT_TRUE(first.find<QLabel>("syncMemoryOnly")
                    ->text()
                    .contains("Turn sync on again after a restart"));
}

std::set<std::string> patientNames(const AppController& app) {
    std::set<std::string> names;
    for (const RecordPtr& r : app.store().recordsOf("patients"))
        names.insert(std::string(r->values.get("name").asText()));
    return names;
}

TEST_F(SyncCardTest, TwoWindowsKeepTheSameRecordsAndTypingInAnOpenFormSurvives) {
    turnOnBoth();
    ASSERT_TRUE(second.sync().isOn());

    // An edit in the first window goes out eight seconds after its save.
    const TableDef& patients = first.app().definition().tableByKey("patients");
    first.app().saveRecord(*first.app().newRecord(patients), {{"name", "Asha Rao"}});
    EXPECT_TRUE(first.sync().pendingTimer());
    scheduler->advance(seconds(8));
    settle();

    // The second window has a form open with half a name typed when its next run comes.
    openRecordForm(second.root->context(), second.app().newRecord(patients));
    settle();
    // By name: our widgets carry no meta-object, so findChild<RecordForm*>() alone would take
    // the first widget of any class.
    QPointer<RecordForm> form = second.find<RecordForm>("recordForm");
    ASSERT_NE(form.data(), nullptr);
    auto* name = form->findChild<FieldEditor*>("field_name")->findChild<QLineEdit*>("input");
    name->setFocus();
    QTest::keyClicks(name, "Ravi Ku");
    scheduler->advance(SyncController::kPeriodicInterval);
    settle();
    EXPECT_EQ(patientNames(second.app()).count("Asha Rao"), 1u);
    // The same form, still on top, with what was typed and the focus where it was.
    ASSERT_EQ(second.find<RecordForm>("recordForm"), form.data());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(name->text(), "Ravi Ku");
    EXPECT_EQ(second.window->focusWidget(), name);
    QTest::keyClicks(name, "mar");
    // Saved, the form closes and its editors go with it.
    for (FieldEditor* e : form->editors())
        if (!e->check())
            ADD_FAILURE() << e->field().key
                          << e->findChild<QLabel*>("fieldMessage")->text().toStdString();
    form->save();
    settle();
    ASSERT_EQ(patientNames(second.app()), (std::set<std::string>{"Asha Rao", "Ravi Kumar"}));
    EXPECT_TRUE(second.sync().pendingTimer());

    // Its save reaches the first window with that window's next run.
    scheduler->advance(seconds(8));
    settle();
    click(first, "syncNowButton");
    EXPECT_EQ(patientNames(first.app()), patientNames(second.app()));
    EXPECT_EQ(patientNames(first.app()).count("Ravi Kumar"), 1u);
    EXPECT_EQ(first.app().store().recordsOf("patients").size(),
              second.app().store().recordsOf("patients").size());
}

// The other side of the same road: an edit form open on a record that the other window
// changes meanwhile; its save keeps that change and the two windows agree again.
TEST_F(SyncCardTest, AnEditFormOpenWhileTheOtherWindowChangesTheRecordKeepsBothChanges) {
    turnOnBoth();
    ASSERT_TRUE(second.sync().isOn());
    const TableDef& patients = first.app().definition().tableByKey("patients");
    const std::string id =
        first.app()
            .saveRecord(*first.app().newRecord(patients), {{"name", "Asha Rao"}, {"phone", "111"}})
            ->id;
    scheduler->advance(seconds(8));
    settle();
    click(second, "syncNowButton");
    const RecordPtr arrived = second.app().store().getRecord("patients", id);
    ASSERT_NE(arrived, nullptr);

    // The second window edits the address while the first changes the phone.
    openRecordForm(second.root->context(), std::make_shared<Record>(*arrived));
    settle();
    QPointer<RecordForm> form = second.find<RecordForm>("recordForm");
    ASSERT_NE(form.data(), nullptr);
    auto* address = form->findChild<FieldEditor*>("field_address")->findChild<QLineEdit*>("input");
    address->setFocus();
    QTest::keyClicks(address, "Mall ");
    first.app().saveRecord(*first.app().store().getRecord("patients", id), {{"phone", "222"}});
    scheduler->advance(seconds(8));
    settle();
    scheduler->advance(SyncController::kPeriodicInterval);
    settle();
    ASSERT_EQ(textOf(*second.app().store().getRecord("patients", id), "phone"), "222");
    ASSERT_EQ(second.find<RecordForm>("recordForm"), form.data());
    EXPECT_EQ(second.window->focusWidget(), address);
    QTest::keyClicks(address, "Road");
    form->save();
    settle();
    scheduler->advance(seconds(8));
    settle();
    click(first, "syncNowButton");

    for (const Device* device : {&first, &second}) {
        const RecordPtr r = device->app().store().getRecord("patients", id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(textOf(*r, "name"), "Asha Rao");
        EXPECT_EQ(textOf(*r, "phone"), "222") << "changed in the other window only";
        EXPECT_EQ(textOf(*r, "address"), "Mall Road") << "typed in the open form";
    }
}

void savePng(QWidget* widget, const QString& name) {
    QDir().mkpath(MEDORA_PNG_DIR);
    const QString path = QString(MEDORA_PNG_DIR) + "/" + name + ".png";
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// The dialog is as tall as its wrapped sentences in every language: no line of a label is cut
// off, and each label and button lies inside the dialog. An error shown after a wrong entry
// makes room for itself too.
TEST_F(SyncCardTest, TheDialogFitsItsWrappedTextInEveryLanguage) {
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.code);
        first.root->chooseLanguage(std::string(language.code));
        settle();
        openSettings(first);
        click(first, "turnOnSyncButton");
        auto* dialog = first.find<QDialog>("syncDialog");
        ASSERT_NE(dialog, nullptr);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 1) {
                type(first, "syncPassword", "short");
                click(first, "syncConfirmButton");
                ASSERT_TRUE(first.shown("syncDialogError"));
            }
            const QRect inside = dialog->rect();
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (!w->isVisible() ||
                    (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w)))
                    continue;
                const QRect at(w->mapTo(dialog, QPoint(0, 0)), w->size());
                EXPECT_TRUE(inside.contains(at))
                    << w->objectName().toStdString() << " outside the dialog, attempt " << attempt;
                auto* label = qobject_cast<QLabel*>(w);
                if (label && label->wordWrap() && !label->text().isEmpty()) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->text().toStdString() << ", attempt " << attempt;
                }
            }
        }
        click(first, "syncCancelButton");
        EXPECT_FALSE(first.shown("syncDialog"));
    }
    first.root->chooseLanguage("en");
    settle();
}

TEST_F(SyncCardTest, PicturesOfTheCardInLightDarkAndArabic) {
    for (const Look& mode : kLooks) {
        first.root->setDark(mode.dark);
        first.root->chooseLanguage(mode.language);
        settle();
        openSettings(first);
        auto* card = first.find("syncCard");
        savePng(card, QString("sync-card-off-") + mode.name);
        click(first, "turnOnSyncButton");
        savePng(first.find("syncDialog"), QString("sync-dialog-") + mode.name);
        click(first, "syncCancelButton");
    }
    first.root->setDark(false);
    first.root->chooseLanguage("en");
    settle();
    openSettings(first);
    fillDialog(first, "turnOnSyncButton", kPassword, kPassword);
    click(first, "syncConfirmButton", false);
    savePng(first.find("syncCard"), "sync-card-turning-on");
    settle();
    savePng(first.find("syncCard"), "sync-card-on");
    server.stop();
    click(first, "syncNowButton");
    savePng(first.find("syncCard"), "sync-card-no-connection");
}

}  // namespace
}  // namespace medora::ui::testing
