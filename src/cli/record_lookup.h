#pragma once
// How the command line names things: a table by its key or label ("orders", "Test catalogue"),
// a record by its id, its running number (LAB-0003) or its title when only one record has it,
// a report or a document by its title or label, in English or the interface language.

#include <string>

#include "model/definition.h"

namespace medora {

class AppController;

// UsageError listing the tables when nothing matches.
const TableDef& tableNamed(const AppDefinition& def, const std::string& name);

// UserError when no record, or more than one, answers to the name.
RecordPtr recordNamed(const AppController& app, const TableDef& table, const std::string& name);

// UsageError listing the reports when nothing matches.
const ReportDef& reportNamed(const AppDefinition& def, const std::string& title);

// UsageError listing the table's documents when nothing matches.
const DocumentDef& documentNamed(const TableDef& table, const std::string& label);

// Whether what the user typed names an English label or its translation, in any letter case.
bool namesLabel(const std::string& label, const std::string& typed);

// A table's records in plural, lower-cased and translated: "orders", "test catalogue".
std::string pluralWord(const TableDef& table);
std::string singularWord(const TableDef& table);

}  // namespace medora
