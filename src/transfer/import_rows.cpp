#include "transfer/import_rows.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/text_arena.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "store/record_store.h"
#include "transfer/import_error.h"

namespace medora {

namespace {

const char* const kSkippedRequired = translatable("Skipped a row with a missing required value.");

struct FieldColumn {
    const FieldDef* field;
    size_t column;
    // For ref fields: lower-cased title → id of the first record with that title.
    std::unordered_map<std::string, std::string> titles;
    // Where the field's value sits in a new record's values: the default's place, else
    // appended after the defaults.
    size_t position = 0;
    bool hasDefault = false;
    Key key;
    FieldType type = FieldType::Text;
};

// The numbers of the stored rows one after another, as numberText writes them, counted on in
// place rather than formatted each time.
// What the required-field check reads as empty: no value, null, or text of white space.
bool isBlank(const Value* value) {
    return !value || value->isNull() || (value->isText() && trimView(value->asText()).empty());
}

bool isYes(std::string_view text) {
    std::string lower = lowerCaseText(text);
    return lower == "yes" || lower == "true" || lower == "1" || lower == "y";
}

Value convertCell(const FieldColumn& fc, std::string_view text, bool& keepDefault,
                  TextArena& arena) {
    keepDefault = false;
    switch (fc.type) {
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::Percent: {
            double v = parseLenientNumber(text);
            if (std::isnan(v)) return Value(0);
            return Value(v);
        }
        case FieldType::Date: {
            auto date = parseLenientDate(text);
            if (!date) {
                keepDefault = true;
                return {};
            }
            return Value(dateKey(*date));
        }
        case FieldType::Ref: {
            auto it = fc.titles.find(lowerCaseText(text));
            if (it == fc.titles.end()) {
                keepDefault = true;
                return {};
            }
            return Value(it->second);
        }
        case FieldType::Toggle:
            return Value(isYes(text));
        default:
            return arena.text(text);
    }
}

}  // namespace

namespace {

// The rows as a batch of new records, and the notes about skipped rows in `result`.
RecordBatch convertRows(AppController& app, const TableDef& table, const ImportSheet& sheet,
                        ImportResult& result) {
    const RecordStore& store = app.store();
    std::unordered_map<std::string_view, size_t> firstColumn;
    for (size_t p = 0; p < sheet.headers.size(); ++p) firstColumn.emplace(sheet.headers[p], p);

    std::vector<FieldColumn> columns;
    for (const FieldDef& field : table.fields) {
        size_t column = SIZE_MAX;
        for (const std::string& name : {normaliseHeader(field.label), normaliseHeader(field.key)}) {
            auto it = firstColumn.find(name);
            if (it != firstColumn.end()) column = std::min(column, it->second);
        }
        if (column == SIZE_MAX) continue;
        FieldColumn fc{&field, column, {}};
        if (field.type == FieldType::Ref && field.refTable) {
            for (const RecordPtr& r : store.recordsOf(*field.refTable))
                fc.titles.emplace(lowerCaseText(app.recordTitle(r.get())), r->id);
        }
        columns.push_back(std::move(fc));
    }

    auto note = [&](const char* message) {
        if (std::find(result.messages.begin(), result.messages.end(), message) ==
            result.messages.end())
            result.messages.emplace_back(message);
    };

    // Defaults are the same for every row, so one new record serves as the template, and
    // every row's values are laid out alike: the defaults, then the other mapped fields.
    std::shared_ptr<const Record> blank = app.newRecord(table);
    const ValueMap& defaults = blank->values;
    size_t width = defaults.size();
    for (FieldColumn& fc : columns) {
        fc.key = Key(fc.field->key);
        fc.type = fc.field->type;
        fc.hasDefault = false;
        for (size_t i = 0; i < defaults.size(); ++i)
            if (defaults[i].key == fc.key) fc.position = i, fc.hasDefault = true;
    }
    std::vector<Key> required;
    for (const FieldDef& f : table.fields)
        if (f.required) required.emplace_back(f.key);
    width += columns.size() + 1;

    // Ids and numbers go to stored rows alone, drawn as each row is accepted.
    RecordBatch batch = store.startBatch(table.key, sheet.rowCount(), table.numberPrefix);
    TextArena arena;
    for (size_t row = 0; row < sheet.rowCount(); ++row) {
        ValueMap& values = batch.make(width).values;
        for (const auto& [key, value] : defaults) values.appendUnchecked(key, value);
        for (const FieldColumn& fc : columns) {
            std::string_view text = sheet.cell(row, fc.column);
            if (text.empty()) continue;
            bool keepDefault;
            Value value = convertCell(fc, text, keepDefault, arena);
            if (keepDefault) continue;
            if (fc.hasDefault)
                values.valueAt(fc.position) = std::move(value);
            else
                values.appendUnchecked(fc.key, std::move(value));
        }
        if (std::any_of(required.begin(), required.end(),
                        [&](const Key& k) { return isBlank(values.findKey(k)); })) {
            note(kSkippedRequired);
            continue;
        }
        batch.keepNew();
    }

    return batch;
}

// Only now does the store change.
void insertConverted(AppController& app, RecordBatch&& batch, ImportResult& result) {
    result.count = batch.size();
    app.insertBatch(std::move(batch));
    result.saved = app.lastSaveSucceeded();
}

}  // namespace

ImportResult importRows(AppController& app, const TableDef& table, const ImportSheet& sheet) {
    ImportResult result;
    insertConverted(app, convertRows(app, table, sheet, result), result);
    return result;
}

ImportResult importRows(AppController& app, const TableDef& table, ImportSheet&& sheet) {
    ImportResult result;
    RecordBatch batch = convertRows(app, table, sheet, result);
    // The records hold copies of their texts: the sheet goes before the save, whose encoding
    // then reuses its memory instead of the system's fresh pages.
    sheet = ImportSheet{};
    insertConverted(app, std::move(batch), result);
    return result;
}

std::string importOutcomeMessage(const TableDef& table, const ImportResult& result) {
    std::string message = translate(
        "Imported {n} {what}.",
        {{"n", std::to_string(result.count)}, {"what", translateLowered(table.pluralLabel)}});
    for (const std::string& note : result.messages) message += " " + translate(note);
    return message;
}

std::optional<PickedFile> pickImportFile(FileDialogs& dialogs) {
    auto chosen = dialogs.openFile({"csv", "tsv", "txt", "xlsx"});
    if (!chosen) return std::nullopt;
    if (chosen->size && *chosen->size > kMaxImportFileBytes)
        throw ImportError("The file is larger than 15 MB.");
    return PickedFile{chosen->name, chosen->read()};
}

std::optional<ImportResult> importFromFile(AppController& app, const TableDef& table,
                                           FileDialogs& dialogs) {
    auto file = pickImportFile(dialogs);
    if (!file) return std::nullopt;
    return importRows(app, table, readImportBytes(std::move(file->bytes), file->name));
}

}  // namespace medora
