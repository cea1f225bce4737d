/*
 * Writes records as tab-separated text: one row for a list, or a whole record as label and value
 * lines followed by its children. The detail view reuses the row printer for child records, so
 * they have the same columns as a list. Cells that hold record data go through one escaping
 * function, which keeps a tab or line break in the data from splitting a row.
 */
#include "cli/record_output.h"

#include <ostream>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "app/record_rows.h"
#include "l10n/translate.h"

namespace medora {

namespace {

// What a field tile shows for an empty value.
std::string tileValue(std::string value) {
    return value.empty() ? "\u2014" : value;
}

}  // namespace

// The backslash is escaped as well, so the original text can be recovered: a real tab becomes a
// backslash and t, while a typed backslash followed by t comes out with two backslashes.
std::string tsvCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Counts digits and ignores spaces, signs and brackets: "12-34-56" has six digits and fails, one
// more digit would pass.
bool isMessagePhone(const std::string& phone) {
    size_t digits = 0;
    for (char c : phone)
        if (c >= '0' && c <= '9') ++digits;
    return digits >= 7;
}

void printRecordRow(std::ostream& out, const AppController& app, const Record& record,
                    bool withId) {
    RecordRowText row = recordRow(app.definition(), app.store(), record);
    // A record without a badge still gets an empty third cell, so the id, when asked for, is
    // always the fourth column.
    out << tsvCell(row.title) << '\t' << tsvCell(row.summary) << '\t'
        << tsvCell(row.badge ? translate(row.badge->label) : "");
    if (withId) out << '\t' << tsvCell(record.id);
    out << '\n';
}

void printRecordDetail(std::ostream& out, const AppController& app, const Record& record,
                       bool withIds) {
    const AppDefinition& def = app.definition();
    const RecordStore& store = app.store();
    const TableDef& table = def.tableByKey(record.table);

    out << "# " << tsvCell(translate(table.singularLabel)) << " \u00b7 "
        << tsvCell(app.recordTitle(&record)) << '\n';
    if (withIds) out << "Id\t" << tsvCell(record.id) << '\n';
    if (auto badge = recordBadge(def, store, record))
        out << "Badge\t" << tsvCell(translate(badge->label)) << '\n';
    if (table.numberPrefix)
        out << tsvCell(translate("Number")) << '\t' << tsvCell(tileValue(textOf(record, "number")))
            << '\n';
    for (const FieldDef& field : table.fields)
        out << tsvCell(translate(field.label)) << '\t'
            << tsvCell(tileValue(app.formatFieldValue(record, field.key))) << '\n';
    const MoneyFormat money = app.moneyFormat();
    for (const RecordStat& stat : table.stats)
        out << tsvCell(translate(stat.label)) << '\t'
            << tsvCell(
                   tileValue(formatComputedValue(stat.compute(record, store), stat.isMoney, money)))
            << '\n';

    // Lists just the actions offered for the record in its present state, by the same test that
    // actionCommand makes before running one.
    for (const RecordAction& action : table.actions)
        if (!action.isVisible || action.isVisible(record, store))
            out << "Action\t" << translate(action.label) << '\n';
    for (const DocumentDef& document : table.documents)
        out << "Document\t" << translate(document.label) << '\n';
    if (table.message) {
        auto message = table.message(record, store, money);
        // The line appears only if the record yields a message and its phone has enough digits to
        // be written to.
        if (message && isMessagePhone(message->phone))
            out << "Message\t" << translate("WhatsApp reminder") << '\n';
    }

    for (const TableDef* child : childTablesOf(def, table)) {
        out << "## " << translate(child->pluralLabel) << '\n';
        std::vector<RecordPtr> children = childRecords(store, *child, record);
        // A child table without rows keeps its heading and gets this line, which has no tabs,
        // unlike a record row.
        if (children.empty()) out << translate("None yet.") << '\n';
        for (const RecordPtr& c : children) printRecordRow(out, app, *c, withIds);
    }
}

}  // namespace medora
