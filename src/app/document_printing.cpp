/*
 * Builds the short texts that go with a printed document from settings, headings and a failure
 * reason; the functions are independent and keep no state.
 */
#include "app/document_printing.h"

#include "base/text.h"
#include "store/record_store.h"

namespace medora {

BusinessDetails businessDetails(const RecordStore& store) {
    const ValueMap& settings = store.settings();
    return BusinessDetails{settings.get("business").toText(), settings.get("address").toText(),
                           settings.get("phone").toText(), settings.get("footer").toText()};
}

std::string printJobName(const DocumentContent& content) {
    // The trim drops the joining blank when title or subtitle is empty.
    return trim(content.title + " " + content.subtitle);
}

std::string printFailureMessage(const std::string& reason) {
    std::string message = translate(kCouldNotPrint);
    if (!reason.empty()) message += " " + reason;
    return message;
}

}  // namespace medora
