/*
 * Offers the renderer to a host program through a table of plain function pointers, found by one
 * exported C symbol. The host starts the Qt application, renders as often as needed, then hands
 * the same pointer back to be deleted.
 */
#include "documents/pdf/plugin/pdf_plugin.h"

#include <exception>

#include "documents/pdf/pdf_renderer.h"
#include "documents/pdf/rendering_application.h"
#include "l10n/localization.h"

#if defined(_WIN32)
#define MEDORA_PDF_EXPORT extern "C" __declspec(dllexport)
#else
#define MEDORA_PDF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace medora {
namespace {

// Qt keeps argc and argv for the application's life.
int qtArgc = 1;
char qtName[] = "medora-cli";
char* qtArgv[] = {qtName, nullptr};

void* start() {
    return new RenderingApplication(qtArgc, qtArgv);
}

void stop(void* app) {
    delete static_cast<RenderingApplication*>(app);
}

bool render(const DocumentContent& content, const BusinessDetails& business,
            const std::string& language, std::string& pdf, std::string& error) {
    try {
        // Set before rendering, which picks its fonts by the current language. On failure `pdf`
        // keeps its old value and only `error` changes.
        localization().setLanguage(language);
        pdf = renderDocument(content, business);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the renderer failed";
    }
    return false;
}

constexpr PdfRendererPlugin kPlugin{kPdfRendererAbi, start, stop, render};

}  // namespace
}  // namespace medora

// The table is static: the caller must not free it, and it is valid only while the library stays
// loaded.
MEDORA_PDF_EXPORT const medora::PdfRendererPlugin* medoraPdfRenderer() {
    return &medora::kPlugin;
}
