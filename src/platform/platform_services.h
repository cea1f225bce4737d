#pragma once
// What the host program hands the application library: the platform services it created, and
// the name of the library's entry point. The library keeps no service of its own making that
// the host could provide, so a test can hand it doubles instead.

#include <memory>

namespace medora {

class FileDialogs;
class HttpClient;
class PrintService;
class Scheduler;
class SecureStore;
class SystemLocales;
class UrlOpener;

struct PlatformServices {
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<PrintService> printService;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<SystemLocales> systemLocales;
};

// The entry point's symbol in the application library, with C linkage:
//   int medoraAppStart(const PlatformServices&, QWidget* window, int argc, char** argv);
// It fills the hidden window and returns 0, or prints one line on stderr and returns 1, or
// returns kAppHandedOver.
inline constexpr const char* kAppEntryPoint = "medoraAppStart";
// What the entry point returns when a window on the same data folder was asked to come
// forward instead: the program ends at once, successfully.
inline constexpr int kAppHandedOver = 2;

}  // namespace medora
