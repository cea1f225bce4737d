#pragma once
// The laboratory as one app definition: tables, dashboard, reports and sample data. Built once
// before the AppController is created; the engine reads it and never names a lab table itself.

#include "model/definition.h"

namespace medora {

AppDefinition laboratoryDefinition();

}  // namespace medora
