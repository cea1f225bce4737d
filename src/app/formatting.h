#pragma once
// The display conventions of every screen, report, export and document: comma-grouped numbers,
// the currency symbol in front of money, 07 Mar 2025 dates, Yes/No toggles, translated choices,
// and record titles that are never empty. Also the lenient readings of typed or imported text.

#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/value.h"
#include "model/definition.h"

namespace medora {

class RecordStore;
struct Record;

// Fixed-point with d decimals, ties away from zero, "," between groups of three: 1,250.50.
std::string formatNumber(double v, int decimals);
std::string formatMoney(const MoneyFormat& money, double v);
std::string formatDate(const std::optional<Date>& date);
std::string dateKey(const Date& date);
MoneyFormat moneyFormatFrom(const ValueMap& settings, const std::string& defaultCurrency);

// Reads what a person typed or a spreadsheet holds: "(1,250.00)" → -1250, "Rs 1,200" → 1200,
// "12,5" → 12.5, "1.234,50" → 1234.5; NaN when it is not a number.
double parseLenientNumber(std::string_view text);
// 03/04/2024 → 3 April 2024, 03/14/2024 → 14 March, "March 5th, 2024", 2024/03/05, ...
std::optional<Date> parseLenientDate(std::string_view text);

// The record-aware operations need the definition, the store and its settings.
std::string formatFieldValue(const AppDefinition& def, const RecordStore& store,
                             const Record& record, std::string_view key);
std::string recordTitle(const AppDefinition& def, const RecordStore& store, const Record* record);
std::string formatComputedValue(const Computed& value, bool money, const MoneyFormat& format);
MoneyFormat moneyFormatOf(const AppDefinition& def, const RecordStore& store);

}  // namespace medora
