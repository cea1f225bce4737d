#pragma once
// A window with AppRoot over a temporary data folder, a memory secure store and a scheduler
// whose background work runs only when the test delivers it, so a test sees the waiting page,
// then lets loading finish.

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "app/app_controller.h"
#include "memory_secure_store.h"
#include "platform/platform_services.h"
#include "platform/print_service.h"
#include "platform/system_locales.h"
#include "support/test_support.h"
#include "ui/root/app_root.h"
#include "ui/shell/home_shell.h"

namespace medora::ui::testing {

// The three looks a screen is pictured and checked in.
struct Look {
    const char* name;
    bool dark;
    const char* language;
};
inline constexpr Look kLooks[] = {
    {"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};

class EnglishLocales : public SystemLocales {
public:
    std::vector<std::string> preferredLocales() const override { return {"en_GB.UTF-8"}; }
};

// The system print dialog's stand-in: keeps what it was handed, or refuses with a reason.
class RecordingPrintService : public PrintService {
public:
    struct Job {
        std::string name;
        std::string pdf;
    };
    void print(const std::string& jobName, const std::string& pdf, Failed) override {
        if (refusal) throw std::runtime_error(*refusal);
        jobs.push_back({jobName, pdf});
    }
    std::optional<std::string> refusal;
    std::vector<Job> jobs;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs queued background work and the GUI events it posts until nothing is left.
    void settle();
    // Starts loading and lets it finish.
    void startLoaded();
    // Switches the window to `look`'s theme and language and lets it settle.
    void showLook(const Look& look);
    template <class T = QWidget>
    T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    bool shown(const QString& name) const {
        QWidget* w = find(name);
        return w && w->isVisible();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    AppController& app() const { return root->controller(); }
    void resizeWindow(int width, int height = 720);
    // Replaces the window's AppRoot with one over `options` and `files`, before start().
    void replaceRoot(AppRootOptions options, std::shared_ptr<FileSystem> files);

    medora::testing::TempDir data;
    ManualClock clock;
    std::shared_ptr<medora::testing::QueuedScheduler> scheduler;
    std::shared_ptr<medora::testing::MemorySecureStore> secure;
    std::shared_ptr<RecordingPrintService> systemPrinter;
    std::shared_ptr<medora::testing::MemoryDialogs> dialogs;
    PlatformServices services;
    // Set before SetUp to hand the window an HTTP client and a URL opener.
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<UrlOpener> urlOpener;
    std::unique_ptr<QWidget> window;
    AppRoot* root = nullptr;
};

}  // namespace medora::ui::testing
