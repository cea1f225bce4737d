#pragma once
// The computed lines and status chips of the laboratory's tables: what an order costs and
// still owes, how many results are in and how many are abnormal, a test's normal range, a
// patient's visits and unpaid money, a doctor's referrals and commission this month.

#include <optional>
#include <vector>

#include "model/definition.h"

namespace medora {

std::vector<RecordStat> orderStats();
std::vector<RecordStat> itemStats();
std::vector<RecordStat> patientStats();
std::vector<RecordStat> doctorStats();

// Delivered (green), Ready (teal), Registered (grey), else the status itself (orange).
std::optional<StatusBadge> orderBadge(const Record& order, const RecordStore& store);
// High (red), Low (blue), Pending (grey) while the result is empty, else none.
std::optional<StatusBadge> itemBadge(const Record& item, const RecordStore& store);

}  // namespace medora
