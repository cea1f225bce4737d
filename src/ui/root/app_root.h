#pragma once
// The root of the interface: owns the controller for the run and the AppContext that screens
// are given, shows the waiting page until the start-up load (run off the GUI thread) has
// finished, then the HomeShell; pages pushed by screens stack above the shell. Changes of data
// reach the pages themselves (see Page); a new language sets the text direction and Qt's own
// translations for the whole window at once and asks every page to retranslate.

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "l10n/localization.h"
#include "model/definition.h"
#include "platform/platform_services.h"
#include "store/data_folder_lock.h"
#include "ui/common/app_context.h"
#include "ui/theme/theme.h"

class QStackedLayout;
class QTranslator;

namespace medora {
class Clock;
class DeferredSecrets;
class DeferredStateFile;
class FileSystem;
class JsonFolderBackend;
class RestorePoints;
class SyncController;
class SyncEngine;
class UpdateCheck;
}  // namespace medora

namespace medora::ui {

class CloseGuard;
class DesktopBackend;
class FormValuesPrompt;
class HomeShell;
class MessageBar;
class UnsavedNotice;

struct AppRootOptions {
    std::string dataDir;                  // empty: the per-user data folder
    std::optional<std::string> language;  // --lang: used for this run instead of the stored one
    bool dark = false;
    // The application the window shows; start-up chooses it.
    std::shared_ptr<const AppDefinition> definition;
    // How long to wait for another program to let go of the data folder.
    std::chrono::milliseconds lockWait = DataFolderLock::kDefaultWait;
};

class AppRoot : public QWidget, public Navigation, public LanguageSwitch {
public:
    AppRoot(PlatformServices services, std::shared_ptr<FileSystem> files, const Clock& clock,
            AppRootOptions options, QWidget* parent = nullptr);
    ~AppRoot() override;

    AppController& controller() { return *app_; }
    Scheduler& scheduler() { return *services_.scheduler; }
    const Theme& theme() const { return theme_; }
    AppContext& context() { return *context_; }
    void pushPage(QWidget* page) override;
    void popPage(QWidget* page) override;
    void showMessage(const std::string& englishSentence) override;
    void showText(const QString& text) override;

    // Loads the stored records and the language in the background; the shell follows.
    void start();
    // Switches the language (the choice is stored off the GUI thread).
    void chooseLanguage(const std::string& code) override;
    void setDark(bool dark);
    HomeShell* shell() const { return shell_; }
    // Waits until every save handed to the background writer has ended, and takes in how
    // (tests; the end of the run waits by itself).
    void finishWrites();
    // Ends the program with this exit code (the start-up page's "Quit").
    std::function<void(int code)> quit = [](int code) { QCoreApplication::exit(code); };

private:
    void onLoaded();
    // Sync for this data folder, once it is known; its state loads in the background.
    void startSync();
    // The data folder cannot be used (another program holds it, it cannot be made or read):
    // the sentence, "Try again" and "Quit" in place of the shell.
    void showStartupProblem(const char* pageName, const std::string& sentence);
    void applyLanguage(QTranslator* qtTranslations);
    void retranslate();
    void showShortcuts();

    PlatformServices services_;
    std::shared_ptr<FileSystem> files_;
    AppRootOptions options_;
    Theme theme_;
    DesktopBackend* backend_ = nullptr;  // owned by the controller
    JsonFolderBackend* json_ = nullptr;  // owned by backend_
    std::unique_ptr<DataFolderLock> lock_;
    std::unique_ptr<AppController> app_;
    UnsavedNotice* unsavedNotice_;
    CloseGuard* closeGuard_ = nullptr;
    std::unique_ptr<FormValuesPrompt> values_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<RestorePoints> restorePoints_;
    std::unique_ptr<UpdateCheck> updates_;
    std::unique_ptr<DeferredStateFile> syncFile_;
    std::shared_ptr<DeferredSecrets> syncSecrets_;
    std::unique_ptr<SyncEngine> syncEngine_;
    std::unique_ptr<SyncController> sync_;
    QStackedLayout* stack_;
    QWidget* waiting_;
    HomeShell* shell_ = nullptr;
    MessageBar* messageBar_;
    QTranslator* qtTranslations_ = nullptr;
    Localization::ListenerId languageListener_ = 0;
};

// Qt's own translations (dialog buttons, the calendar) for a language, loaded from Qt's
// translation folder; null when Qt has none. Safe on any thread; the result belongs to the
// GUI thread.
QTranslator* loadQtTranslations(const std::string& code);

}  // namespace medora::ui
