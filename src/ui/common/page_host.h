#pragma once
// What every screen asks of the window it lives in: the controller, the theme, pages pushed
// on top of the shell, and the message bar. AppRoot is the one implementation; screens hold a
// reference to it and nothing else of the window.

#include <string>

class QWidget;

namespace medora {
class AppController;
class FileDialogs;
class RestorePoints;
class Scheduler;
class UpdateCheck;
class UrlOpener;
}  // namespace medora

namespace medora::ui {

struct Theme;

class PageHost {
public:
    virtual ~PageHost() = default;
    virtual AppController& controller() = 0;
    virtual Scheduler& scheduler() = 0;
    virtual const Theme& theme() const = 0;
    // Shows `page` over everything until popPage; the host takes ownership.
    virtual void pushPage(QWidget* page) = 0;
    // Closes a pushed page (deleted later); the page below shows again.
    virtual void popPage(QWidget* page) = 0;
    // One English sentence, translated here, in the message bar for 4 seconds.
    virtual void showMessage(const std::string& englishSentence) = 0;

    // The platform's file chooser and URL opener; null where the window has none.
    virtual FileDialogs* fileDialogs() { return nullptr; }
    virtual UrlOpener* urlOpener() { return nullptr; }
    // Where a restore keeps the records it replaces; null before the data folder is known.
    virtual RestorePoints* restorePoints() { return nullptr; }
    // The run's update check; null where there is none.
    virtual UpdateCheck* updateCheck() { return nullptr; }
    // Switches the interface language; the window follows once it is read.
    virtual void chooseLanguage(const std::string& code) {}
};

}  // namespace medora::ui
