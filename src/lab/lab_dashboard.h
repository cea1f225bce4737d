#pragma once
// The laboratory's dashboard: orders today, reports pending, revenue this month and unpaid
// bills as number cards, and the orders that wait for a report or for delivery.

#include <vector>

#include "model/definition.h"

namespace medora {

std::vector<DashboardTile> laboratoryTiles();
std::vector<DashboardList> laboratoryLists();

}  // namespace medora
