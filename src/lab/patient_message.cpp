/*
 * Composes the phone message for an order from its patient, its status and the business name in
 * the settings. The status picks one of two texts, and the amount due is worked out only for the
 * report text.
 */
#include "lab/patient_message.h"

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

std::optional<PhoneMessage> patientMessage(const Record& order, const RecordStore& store,
                                           const MoneyFormat& money) {
    RecordPtr patient = store.getRecord("patients", textOf(order, "patient"));
    if (!patient) return std::nullopt;
    const std::string name = textOf(*patient, "name");
    const std::string number = textOf(order, "number");
    const std::string business = store.settings().get("business").toText();
    const std::string status = textOf(order, "status");

    PhoneMessage message{.phone = textOf(*patient, "phone")};
    if (status == kStatusReported || status == kStatusDelivered) {
        // Reckoned at the time of the call, so a payment just saved is already taken off.
        double due = orderFigures(store, order).due;
        // Starts with its own space, so a settled bill leaves no gap in the sentence.
        std::string balance = due > 0 ? " Balance due: " + formatMoney(money, due) + "." : "";
        message.message = "Dear " + name + ", your lab report (" + number + ") is ready." +
                          balance + " " + business;
    } else {
        message.message = "Dear " + name + ", we have received your sample for order " + number +
                          ". We will message you when the report is ready. " + business;
    }
    return message;
}

}  // namespace medora
