#pragma once
// The declarative model of a records application. The engine knows nothing about any business:
// screens, storage, import, export and sync read an AppDefinition and call its operations.
// Operation-valued members are std::function and may be empty ("absent").

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/value.h"

namespace medora {

class AppController;
class RecordStore;
struct Record;
struct DocumentContent;
using RecordPtr = std::shared_ptr<const Record>;

enum class FieldType {
    Text,
    Multiline,
    Number,
    Money,
    Percent,
    Date,
    Choice,
    Ref,
    Phone,
    Email,
    Toggle
};

enum class Tone { Orange, Green, Red, Blue, Grey, Teal };
// sRGB as 0xRRGGBB.
unsigned toneRgb(Tone tone);
const char* toneName(Tone tone);

struct StatusBadge {
    std::string label;
    Tone tone = Tone::Grey;
};

// Currency symbol and decimals (0 or 2); built from the settings each time it is needed.
struct MoneyFormat {
    std::string symbol;
    int decimals = 0;
};

// What statistics and report cells compute: nothing, integer, real, text (a Value) or a date.
using Computed = std::variant<Value, Date>;

struct FieldDef {
    std::string key;
    std::string label;
    FieldType type = FieldType::Text;
    bool required = false;
    std::vector<std::string> options;
    std::optional<std::string> refTable;
    bool inList = false;
    std::optional<std::string> hint;
    std::optional<std::string> defaultValue;
};

struct RecordStat {
    std::string label;
    std::function<Computed(const Record&, const RecordStore&)> compute;
    bool inList = false;
    bool isMoney = false;
    std::function<std::optional<Tone>(const Record&, const RecordStore&)> tone;
};

// What an action asks the user before it changes anything: the dialog's title, its fields,
// the save button's label (English, translated where shown) and the values it starts with.
struct ValuesRequest {
    std::string title;
    std::vector<FieldDef> fields;
    std::string saveLabel;
    ValueMap initialValues;
    // A mark shown beside a box while it is typed (a result's High or Low against the test's
    // range), from the field's key and the text as typed; may be empty.
    std::function<std::optional<StatusBadge>(const std::string& key, const std::string& typed)>
        markOf;
};

// Asks the user for values of an arbitrary list of fields and answers at once: the command line
// and tests answer from what they were given. Nothing means the user cancelled. (The desktop
// asks without waiting: it runs an action's `ask` and `apply` itself.)
class ValuesDialog {
public:
    virtual ~ValuesDialog() = default;
    virtual std::optional<ValueMap> showValuesDialog(const std::string& title,
                                                     const std::vector<FieldDef>& fields,
                                                     const std::string& saveLabel,
                                                     const ValueMap& initialValues) = 0;
};

struct ActionContext {
    ValuesDialog& dialogs;
    AppController& controller;
    RecordPtr record;  // as stored when the action started
};

// An action in two steps, so that a window can ask without waiting for the answer: `ask` reads
// the record as it is when the action starts; `apply` runs when the user answers, reads the
// record again by id and makes its change through AppController::change, so whatever changed
// it meanwhile (another action, a sync run) is built upon, not overwritten.
struct RecordAction {
    std::string label;
    std::string icon;
    // What to ask; nothing when the action asks nothing. Throws UserError when the action cannot
    // start (an order without tests has no results to enter).
    std::function<std::optional<ValuesRequest>(const Record&, const AppController&)> ask;
    // Returns the record as stored after the change. Throws UserError when the change is
    // refused (nothing changed) or the record is gone.
    std::function<RecordPtr(AppController&, const Record& started, const ValueMap& entered)> apply;
    std::function<bool(const Record&, const RecordStore&)> isVisible;

    // Ask, the dialog that answers at once, apply. Nothing when the user cancelled.
    RecordPtr run(ActionContext& context) const;
};

struct DocumentDef {
    std::string label;
    std::function<DocumentContent(const Record&, const RecordStore&)> build;
};

struct PhoneMessage {
    std::string phone;
    std::string message;
};

struct TableDef {
    std::string key;
    std::string pluralLabel;
    std::string singularLabel;
    std::string icon;
    std::vector<FieldDef> fields;
    std::optional<std::string> titleField;
    std::optional<std::string> numberPrefix;
    std::vector<RecordStat> stats;
    std::vector<RecordAction> actions;
    std::vector<DocumentDef> documents;
    std::function<std::optional<StatusBadge>(const Record&, const RecordStore&)> badge;
    bool inNavigation = true;
    std::optional<std::string> parentField;
    bool newestFirst = false;
    std::function<std::optional<PhoneMessage>(const Record&, const RecordStore&,
                                              const MoneyFormat&)>
        message;

    const FieldDef* fieldByKey(std::string_view key) const;
    // The key whose formatted value titles a record: titleField, else "number" when numbered,
    // else the first field.
    std::string titleKey() const;
};

struct DashboardTile {
    std::string title;
    std::function<std::string(const RecordStore&, const MoneyFormat&)> compute;
    std::optional<Tone> colour;
};

struct DashboardList {
    std::string title;
    std::string emptyText;
    std::function<std::vector<RecordPtr>(const RecordStore&)> query;
};

struct ReportTable {
    std::vector<std::string> columns;
    std::vector<std::vector<Computed>> rows;
    std::optional<std::vector<Computed>> totals;
    std::set<size_t> moneyColumns;
};

// A bar chart above a report's table: one bar per row, named by one column and as tall as
// another. Rows keeps the rows' order from the top; Latest takes the first rows (newest first)
// and shows them oldest first; Largest takes the tallest, tallest first.
struct ReportChart {
    enum class Bars { Rows, Latest, Largest };
    size_t labelColumn = 0;
    size_t valueColumn = 1;
    Bars bars = Bars::Rows;
    size_t maxBars = 12;
};

struct ReportDef {
    std::string title;
    std::string description;
    std::function<ReportTable(const RecordStore&)> build;
    std::optional<ReportChart> chart;
};

struct AppDefinition {
    std::string id;
    std::string name;
    std::string description;
    std::string icon;
    std::vector<TableDef> tables;
    std::vector<DashboardTile> tiles;
    std::vector<DashboardList> lists;
    std::vector<ReportDef> reports;
    std::function<void(RecordStore&)> sampleData;
    std::string defaultCurrency = "Rs";

    // Callers pass only keys that exist; an unknown key throws InvalidArgument.
    const TableDef& tableByKey(std::string_view key) const;
    const TableDef* findTable(std::string_view key) const;
};

// The file-name rule: "^[a-z0-9][a-z0-9._-]{0,63}$" and no "..". Returns the text, or throws
// InvalidArgument naming the argument "name".
const std::string& checkFileName(const std::string& text);
bool isValidFileName(std::string_view text);

}  // namespace medora
