#pragma once
// The three buttons of an order: "Enter results" (one box per test; the order becomes
// "Reported" once every result is in), "Receive payment" (while money is due) and
// "Mark delivered" (while the report is ready). They talk to the user only through the
// context's values dialog, so the desktop, the command line and tests can each answer it.

#include <vector>

#include "model/definition.h"

namespace medora {

std::vector<RecordAction> orderActions();

}  // namespace medora
