#pragma once
// The PDF renderer as a library of its own (libmedora-pdf.so, medora-pdf.dll) beside
// medora-cli: the command line loads it only for print and report --pdf, so its other
// commands start without Qt. The library and the program are built together from these
// headers; `abi` refuses a library left from another build.
//
//   auto entry = reinterpret_cast<PdfRendererEntry>(loadLibrarySymbol(path, kPdfRendererEntry, e));
//   const PdfRendererPlugin* pdf = entry();
//   void* app = pdf->start();                     // on the main thread, before rendering
//   pdf->render(content, business, "ja", bytes, error); // false with the reason in error

#include <string>

#include "model/document_content.h"

namespace medora {

struct PdfRendererPlugin {
    int abi;
    // Starts the Qt application that fonts and the PDF writer need (offscreen without a
    // display); the handle goes back to stop() before the program ends.
    void* (*start)();
    void (*stop)(void* app);
    // Nothing is thrown across the library's edge: a failure comes back as its reason. The
    // library keeps its own translation table, so it is told the interface language, which
    // picks the faces of Han letters.
    bool (*render)(const DocumentContent& content, const BusinessDetails& business,
                   const std::string& language, std::string& pdf, std::string& error);
};

inline constexpr int kPdfRendererAbi = 2;
inline constexpr const char* kPdfRendererEntry = "medoraPdfRenderer";
using PdfRendererEntry = const PdfRendererPlugin* (*)();

#if defined(_WIN32)
inline constexpr const char* kPdfRendererLibrary = "medora-pdf.dll";
#else
inline constexpr const char* kPdfRendererLibrary = "libmedora-pdf.so";
#endif

}  // namespace medora
