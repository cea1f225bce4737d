#pragma once
// Which records a table's list shows and how one record reads as a row: the list's order,
// filter and search, a row's title, summary line and badge, and a record's child lists. The
// desktop screens and the command line both show records through these, so they agree.
//
//   for (const RecordPtr& r : listRecords(def, store, def.tableByKey("orders"), "rs", ""))
//       RecordRowText row = recordRow(def, store, *r);   // "LAB-0004", "Arjun Mehta · ...", Sample
//       collected

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/definition.h"
#include "store/record_store.h"

namespace medora {

struct RecordRowText {
    std::string title;
    std::string summary;  // list fields and list stats, joined with " · "
    std::optional<StatusBadge> badge;
};

// The first choice field: what the list's filter drop-down offers. Nothing when there is none.
const FieldDef* filterFieldOf(const TableDef& table);

// The list screen's rows: store order (reversed when newestFirst), then the filter (a choice
// option; empty keeps all), then the search text (not trimmed), matched case-insensitively
// against the title and every field as formatted on screen.
std::vector<RecordPtr> listRecords(const AppDefinition& def, const RecordStore& store,
                                   const TableDef& table, std::string_view search,
                                   std::string_view filter);
bool matchesSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                   const Record& record, std::string_view lowerSearch);

std::string recordSummary(const AppDefinition& def, const RecordStore& store, const Record& record);
std::optional<StatusBadge> recordBadge(const AppDefinition& def, const RecordStore& store,
                                       const Record& record);
RecordRowText recordRow(const AppDefinition& def, const RecordStore& store, const Record& record);

// Tables whose parent field points at `table`, in definition order.
std::vector<const TableDef*> childTablesOf(const AppDefinition& def, const TableDef& table);
// The children a detail screen lists: insertion order, or by "number" descending (as text)
// when the child table shows newest first.
std::vector<RecordPtr> childRecords(const RecordStore& store, const TableDef& childTable,
                                    const Record& parent);

}  // namespace medora
