#pragma once
// The rules of the road from a document to paper, apart from the controller that drives it:
// the business details every document prints, the job name the print service shows, and the
// sentence a failure starts with.

#include <string>

#include "l10n/translate.h"
#include "model/document_content.h"

namespace medora {

class RecordStore;

inline constexpr const char* kCouldNotPrint = translatable("Could not print this document.");

// The "business", "address", "phone" and "footer" settings, each as text; absent ones empty.
BusinessDetails businessDetails(const RecordStore& store);

// Title, a blank and subtitle, trimmed: "Laboratory report LAB-0001", or the title alone.
std::string printJobName(const DocumentContent& content);

// The translated sentence of a failed print, then the reason.
std::string printFailureMessage(const std::string& reason);

}  // namespace medora
