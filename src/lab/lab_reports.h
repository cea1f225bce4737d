#pragma once
// The laboratory's four reports: daily collection, revenue by test, doctor commissions this
// month and unpaid bills. Each is rebuilt from the store every time it is opened.

#include <vector>

#include "model/definition.h"

namespace medora {

std::vector<ReportDef> laboratoryReports();

ReportTable dailyCollection(const RecordStore& store);
ReportTable revenueByTest(const RecordStore& store);
ReportTable doctorCommissions(const RecordStore& store);
ReportTable unpaidBillsReport(const RecordStore& store);

}  // namespace medora
