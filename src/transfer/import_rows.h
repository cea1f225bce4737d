#pragma once
// Mapping an ImportSheet onto a table: columns are matched to fields by name, each cell is
// read by its field's type, one new record is stored per usable row, and the changed tables
// are saved once at the end. Generic: it reads the FieldDefs and knows no business.
//
//   ImportSheet sheet = readImportFile(bytes, name);
//   ImportResult result = importRows(app, app.definition().tableByKey("patients"), sheet);
//   showMessage(importOutcomeMessage(table, result));   // "Imported 12 patients."

#include <optional>
#include <string>
#include <vector>

#include "model/definition.h"
#include "transfer/import_sheet.h"

namespace medora {

class AppController;
class FileDialogs;

struct ImportResult {
    size_t count = 0;                   // records stored
    std::vector<std::string> messages;  // distinct row notes, English, in first-seen order
    bool saved = true;                  // false when the save could not write everything
};

// Records are added to the store only after every row has been converted, as one change
// (a save failure reaches the controller's save-failure listeners and result.saved is false).
ImportResult importRows(AppController& app, const TableDef& table, const ImportSheet& sheet);
// The same, letting go of the sheet once its rows are records, before the save.
ImportResult importRows(AppController& app, const TableDef& table, ImportSheet&& sheet);

// "Imported {n} {what}." followed by each row note, translated.
std::string importOutcomeMessage(const TableDef& table, const ImportResult& result);

struct PickedFile {
    std::string name;
    std::string bytes;
};

// Opens the file chooser for csv, tsv, txt and xlsx. Nothing when the user cancels; throws
// ImportError when the file is known to be larger than 15 MB before it is read.
std::optional<PickedFile> pickImportFile(FileDialogs& dialogs);

// The import action of a table's list: pick, read, import. Nothing when the user cancelled;
// throws ImportError (shown exactly) or UserError, and then nothing was stored.
std::optional<ImportResult> importFromFile(AppController& app, const TableDef& table,
                                           FileDialogs& dialogs);

}  // namespace medora
