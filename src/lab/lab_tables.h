#pragma once
// The laboratory's five tables: orders (numbered LAB-0001 …), the tests booked on each order,
// patients (numbered MR-0001 …), the test catalogue and the referring doctors, with their
// fields and the behaviour attached to them.

#include <vector>

#include "model/definition.h"

namespace medora {

std::vector<TableDef> laboratoryTables();

}  // namespace medora
