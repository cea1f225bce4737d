#pragma once
// What a screen is given: the controller and the services it may need (the values dialog, file
// dialogs, the URL opener, printing, sync once it is on, the language), and the navigation of
// the window it lives in. Start-up builds one AppContext for the run; screens keep a reference.
//
//   class PatientsPage : public Page {            // see ui/common/page.h
//       void openNew() { context().navigation().pushPage(new RecordForm(...)); }
//   };

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/value.h"
#include "model/definition.h"

class QWidget;

namespace medora {
class AppController;
class FileDialogs;
class PrintService;
class RestorePoints;
class Scheduler;
class SyncController;
class UpdateCheck;
class UrlOpener;
}  // namespace medora

namespace medora::ui {

struct Theme;

// Pages stacked over the shell, and the message bar.
class Navigation {
public:
    virtual ~Navigation() = default;
    // Shows `page` over everything until popPage; takes ownership.
    virtual void pushPage(QWidget* page) = 0;
    // Closes a pushed page (deleted later); the page below shows again.
    virtual void popPage(QWidget* page) = 0;
    // One English sentence, translated here, in the message bar for 4 seconds.
    virtual void showMessage(const std::string& englishSentence) = 0;
    // A sentence that is already in the user's language (a failure that arrives translated).
    virtual void showText(const QString& text) = 0;
};

// The values dialog of record actions, without waiting: `ask` shows the request and returns.
// `save` runs with the entered values when the user saves; a UserError it throws keeps the
// dialog open with its sentence. `cancelled` runs when it closes without a save.
class ValuesPrompt {
public:
    virtual ~ValuesPrompt() = default;
    virtual void ask(const ValuesRequest& request, std::function<void(const ValueMap&)> save,
                     std::function<void()> cancelled = {}) = 0;
};

// The interface language: switching it stores the choice and retranslates the window.
class LanguageSwitch {
public:
    virtual ~LanguageSwitch() = default;
    virtual void chooseLanguage(const std::string& code) = 0;
};

struct AppServices {
    AppController* controller = nullptr;
    Scheduler* scheduler = nullptr;
    const Theme* theme = nullptr;  // replaced in place when the mode changes
    Navigation* navigation = nullptr;
    ValuesPrompt* values = nullptr;
    LanguageSwitch* language = nullptr;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<PrintService> printService;
};

class AppContext {
public:
    explicit AppContext(AppServices services) : s_(std::move(services)) {}

    AppController& controller() const { return *s_.controller; }
    Scheduler& scheduler() const { return *s_.scheduler; }
    const Theme& theme() const { return *s_.theme; }
    Navigation& navigation() const { return *s_.navigation; }
    ValuesPrompt& values() const { return *s_.values; }
    LanguageSwitch& language() const { return *s_.language; }
    // Absent when the platform offers none (a test that does not need it).
    FileDialogs* fileDialogs() const { return s_.fileDialogs.get(); }
    UrlOpener* urlOpener() const { return s_.urlOpener.get(); }
    PrintService* printService() const { return s_.printService.get(); }
    // Set once sync is started for the run; null while it is not.
    SyncController* sync() const { return sync_; }
    void setSync(SyncController* sync) { sync_ = sync; }
    // Where a restore keeps the records it replaces; null until the data folder is known.
    RestorePoints* restorePoints() const { return restorePoints_; }
    void setRestorePoints(RestorePoints* points) { restorePoints_ = points; }
    // The run's update check; null where there is none.
    UpdateCheck* updateCheck() const { return updates_; }
    void setUpdateCheck(UpdateCheck* updates) { updates_ = updates; }

private:
    AppServices s_;
    SyncController* sync_ = nullptr;
    RestorePoints* restorePoints_ = nullptr;
    UpdateCheck* updates_ = nullptr;
};

}  // namespace medora::ui
