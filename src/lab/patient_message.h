#pragma once
// The text an order sends to its patient's phone: "your sample is in" while the work goes on,
// "your report is ready" (with any balance due) once it is reported or delivered.

#include <optional>

#include "model/definition.h"

namespace medora {

// Nothing when the order's patient cannot be found.
std::optional<PhoneMessage> patientMessage(const Record& order, const RecordStore& store,
                                           const MoneyFormat& money);

}  // namespace medora
