#pragma once
// The record form's reading rules for values typed on the command line as field=value: texts
// trimmed, numbers read leniently (Rs 1,200 → 1200; empty → 0), dates in any common form or
// "today", choices by option, references by the other record's id, number or title, toggles as
// yes/no. Also the values dialog that record actions open, answered from the same pairs.

#include <map>
#include <string>
#include <vector>

#include "app/typed_text.h"
#include "model/definition.h"

namespace medora {

class AppController;

struct Assignment {
    std::string name;  // a field key or label, or an alias
    std::string text;
};

// UsageError for an argument without "=".
std::vector<Assignment> parseAssignments(const std::vector<std::string>& args);

// Lower-cased extra names → field key (the lab's test codes for "Enter results").
using FieldAliases = std::map<std::string, std::string>;

// The field a name stands for: its key, its label or the label before " (" (any case), or an
// alias. UsageError when nothing or several fields answer.
const FieldDef& fieldNamed(const std::vector<FieldDef>& fields, const std::string& name,
                           const FieldAliases& aliases = {});

// The stored value for typed text; UserError when the text cannot be such a value.
Value readFieldText(const AppController& app, const FieldDef& field, const std::string& text);

// What the form hands to its save operation: one entry per field, in field order; given fields
// read from their text, the others as their editor would return them unchanged.
ValueMap enteredValues(const AppController& app, const std::vector<FieldDef>& fields,
                       const ValueMap& initial, const std::vector<Assignment>& given,
                       const FieldAliases& aliases = {});
// Only the given fields, read from their text.
ValueMap givenValues(const AppController& app, const std::vector<FieldDef>& fields,
                     const std::vector<Assignment>& given);

// A values dialog that "saves" at once with the pairs of the command line.
class ArgumentDialog : public ValuesDialog {
public:
    ArgumentDialog(const AppController& app, std::vector<Assignment> given,
                   FieldAliases aliases = {})
        : app_(app), given_(std::move(given)), aliases_(std::move(aliases)) {}

    std::optional<ValueMap> showValuesDialog(const std::string& title,
                                             const std::vector<FieldDef>& fields,
                                             const std::string& saveLabel,
                                             const ValueMap& initialValues) override;
    bool opened() const { return opened_; }

private:
    const AppController& app_;
    std::vector<Assignment> given_;
    FieldAliases aliases_;
    bool opened_ = false;
};

}  // namespace medora
