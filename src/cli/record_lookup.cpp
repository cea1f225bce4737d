/*
 * Turns the words typed on the command line into definitions and records. Tables, reports and
 * documents are searched in the definition, and a miss throws a UsageError that lists the valid
 * names where there are any. Records are searched in the store, and a miss or a tie throws a
 * translated UserError. The lookups return references into the definition they were given, so that
 * must outlive the result.
 */
#include "cli/record_lookup.h"

#include "app/app_controller.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return lowerCaseText(a) == lowerCaseText(b);
}

// Changes only the letters a to z and leaves other bytes alone, so UTF-8 text stays intact.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Goes through the whole table and returns every match, so that the caller can tell a unique title
// from a shared one.
std::vector<RecordPtr> recordsTitled(const AppController& app, const TableDef& table,
                                     const std::string& name) {
    std::vector<RecordPtr> out;
    for (const RecordPtr& r : app.store().recordsOf(table.key))
        if (equalsIgnoringCase(app.recordTitle(r.get()), name)) out.push_back(r);
    return out;
}

}  // namespace

bool namesLabel(const std::string& label, const std::string& typed) {
    return equalsIgnoringCase(label, typed) || equalsIgnoringCase(translate(label), typed);
}

std::string pluralWord(const TableDef& table) {
    return translateLowered(table.pluralLabel);
}
std::string singularWord(const TableDef& table) {
    return translateLowered(table.singularLabel);
}

const TableDef& tableNamed(const AppDefinition& def, const std::string& name) {
    if (const TableDef* t = def.findTable(name)) return *t;
    for (const TableDef& t : def.tables)
        if (equalsIgnoringCase(t.key, name) || equalsIgnoringCase(t.pluralLabel, name)) return t;
    // Tables may share a singular label, so it counts only when exactly one table has it. Keys and
    // plural labels were tried first and win over it; a shared singular ends in the same error as
    // an unknown name.
    const TableDef* bySingular = nullptr;
    int matches = 0;
    for (const TableDef& t : def.tables)
        if (equalsIgnoringCase(t.singularLabel, name)) {
            bySingular = &t;
            ++matches;
        }
    if (matches == 1) return *bySingular;
    std::string keys;
    for (const TableDef& t : def.tables) keys += (keys.empty() ? "" : ", ") + t.key;
    throw UsageError{"no table \"" + name + "\"; the tables are " + keys};
}

namespace {

std::string quotedList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "\"" : ", \"") + name + "\"";
    return out;
}

}  // namespace

const ReportDef& reportNamed(const AppDefinition& def, const std::string& title) {
    std::vector<std::string> titles;
    for (const ReportDef& r : def.reports) {
        if (namesLabel(r.title, title)) return r;
        titles.push_back(r.title);
    }
    throw UsageError{"no report \"" + title + "\"; the reports are " + quotedList(titles)};
}

const DocumentDef& documentNamed(const TableDef& table, const std::string& label) {
    std::vector<std::string> labels;
    for (const DocumentDef& d : table.documents) {
        if (namesLabel(d.label, label)) return d;
        labels.push_back(d.label);
    }
    if (labels.empty()) throw UsageError{"no documents are printed from " + table.key};
    throw UsageError{"no document \"" + label + "\" for " + table.key + "; the documents are " +
                     quotedList(labels)};
}

// Tries the id, then the running number, then the title, and stops at the first kind that finds
// something. For "lab-0003" the id and the number as typed find nothing, then "LAB-0003" is tried,
// and titles are read only if that fails too.
RecordPtr recordNamed(const AppController& app, const TableDef& table, const std::string& name) {
    const RecordStore& store = app.store();
    if (RecordPtr r = store.getRecord(table.key, name)) return r;
    std::vector<RecordPtr> found;
    if (table.numberPrefix) {
        found = store.recordsWhere(table.key, "number", name).toVector();
        if (found.empty())
            found = store.recordsWhere(table.key, "number", upperAscii(name)).toVector();
    }
    if (found.empty()) found = recordsTitled(app, table, name);
    // Two or more hits are never settled by picking one, since callers edit and delete what is
    // returned here.
    if (found.size() == 1) return found.front();
    if (found.empty())
        throw UserError(translate("There is no {what} \"{name}\".",
                                  {{"what", singularWord(table)}, {"name", name}}));
    throw UserError(translate(
        "{n} {what} answer to \"{name}\"; name one by its id.",
        {{"n", std::to_string(found.size())}, {"what", pluralWord(table)}, {"name", name}}));
}

}  // namespace medora
