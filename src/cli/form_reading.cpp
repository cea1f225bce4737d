/*
 * Turns field=value arguments into the values a record form would save. Arguments are split into
 * name and text, each name is resolved to one field, the Required rule is applied to the text, and
 * the text is read by the field's type into a ValueMap. A wrong or repeated name throws
 * UsageError, a text the field cannot take throws UserError, and main.cpp turns these into exit
 * codes 2 and 1. ArgumentDialog runs the same path when an action asks for values.
 */
#include "cli/form_reading.h"

#include "app/app_controller.h"
#include "app/formatting.h"
#include "app/typed_text.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/record_lookup.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

// Never returns, so the readers below can end in it without a value of their own.
[[noreturn]] void refuse(const FieldDef& field, const std::string& problem) {
    throw UserError(
        translate("{field}: {problem}", {{"field", translate(field.label)}, {"problem", problem}}));
}

std::string lowerLabel(const FieldDef& field) {
    return lowerCaseText(field.label);
}

// An exact match is tried over all options first, so two options that differ only in case can both
// be reached. The second pass takes the first option whose own or translated text matches in any
// case. Either way the option as defined is stored, not the typed or translated words.
Value readChoice(const FieldDef& field, const std::string& text) {
    for (const std::string& option : field.options)
        if (option == text) return Value(option);
    const std::string lower = lowerCaseText(text);
    for (const std::string& option : field.options)
        if (lowerCaseText(option) == lower || lowerCaseText(translate(option)) == lower)
            return Value(option);
    std::string options;
    for (const std::string& option : field.options)
        options += (options.empty() ? "" : ", ") + translate(option);
    refuse(field, translate("Choose one of {options}.", {{"options", options}}));
}

// Whatever name was typed, the other record's id is what gets stored.
Value readRef(const AppController& app, const FieldDef& field, const std::string& text) {
    const TableDef* target = field.refTable ? app.definition().findTable(*field.refTable) : nullptr;
    if (!target) refuse(field, translate("This field points at no table."));
    return Value(recordNamed(app, *target, text)->id);
}

// The English words and 1 or 0 work in every interface language; the translated Yes and No are
// accepted besides.
Value readToggle(const FieldDef& field, const std::string& text) {
    const std::string t = lowerCaseText(text);
    if (t == "yes" || t == "true" || t == "on" || t == "1" || t == lowerCaseText(translate("Yes")))
        return Value(true);
    if (t == "no" || t == "false" || t == "off" || t == "0" || t == lowerCaseText(translate("No")))
        return Value(false);
    refuse(field, translate("Enter yes or no."));
}

// The form's Required rule, on the text in the editor (an empty number box is "Required"
// although it would be stored as 0).
void checkRequired(const FieldDef& field, std::string_view text) {
    if (field.required && trimView(text).empty())
        throw UserError(translate("{field} is required.", {{"field", translate(field.label)}}));
}

}  // namespace

// Repeated names pass through here and are caught once they are resolved to fields. The split is
// at the first "=", so note=a=b gives the name note and the text a=b.
std::vector<Assignment> parseAssignments(const std::vector<std::string>& args) {
    std::vector<Assignment> out;
    for (const std::string& arg : args) {
        auto [name, text] = splitAssignment(arg);
        out.push_back({std::move(name), std::move(text)});
    }
    return out;
}

const FieldDef& fieldNamed(const std::vector<FieldDef>& fields, const std::string& name,
                           const FieldAliases& aliases) {
    // An exact key wins outright, even if the same word is also another field's label.
    for (const FieldDef& f : fields)
        if (f.key == name) return f;
    const std::string lower = lowerCaseText(name);
    std::vector<const FieldDef*> found;
    auto alias = aliases.find(lower);
    for (const FieldDef& f : fields) {
        std::string label = lowerLabel(f);
        // A label such as "Weight (kg)" also answers to "weight", which spares typing the unit.
        size_t paren = label.find(" (");
        if (label == lower || (paren != std::string::npos && label.substr(0, paren) == lower) ||
            (alias != aliases.end() && alias->second == f.key))
            found.push_back(&f);
    }
    if (found.size() == 1) return *found.front();
    // A shared alias has an empty field key. Resizing to 2 forces the "names 2 fields" error even
    // when no label matched; entries added this way are null, and from here on only the count is
    // read.
    if (alias != aliases.end() && alias->second.empty()) found.resize(2);  // the alias is shared
    std::string names;
    for (const FieldDef& f : fields)
        names += (names.empty() ? "" : ", ") + f.key + " (" + f.label + ")";
    if (found.empty()) throw UsageError{"no field \"" + name + "\"; the fields are " + names};
    throw UsageError{"\"" + name + "\" names " + std::to_string(found.size()) +
                     " fields; use one of " + names};
}

// Text-like fields get the text exactly as typed, while the other types see it trimmed, with empty
// text giving a default Value.
Value readFieldText(const AppController& app, const FieldDef& field, const std::string& typed) {
    // Typed text is read by the form's own rules; only the Required rule is the caller's.
    if (isTextLike(field.type)) {
        // Only NotANumber is refused here; with any other result the text goes on to
        // typedTextValue.
        const TypedProblem problem = typedTextProblem(field, typed);
        if (problem == TypedProblem::NotANumber)
            refuse(field, translate(typedProblemText(problem)));
        return typedTextValue(field, typed);
    }
    const std::string text = trim(typed);
    if (text.empty()) return Value();
    switch (field.type) {
        case FieldType::Date: {
            // The day comes from the store, so it agrees with the date the rest of the app works
            // with.
            if (lowerCaseText(text) == "today") return Value(dateKey(app.store().today()));
            std::optional<Date> d = parseLenientDate(text);
            if (!d) refuse(field, translate("Enter a date such as 2025-03-07."));
            return Value(dateKey(*d));
        }
        case FieldType::Choice:
            return readChoice(field, text);
        case FieldType::Ref:
            return readRef(app, field, text);
        case FieldType::Toggle:
            return readToggle(field, text);
        default:
            return Value(text);
    }
}

namespace {

// The map points into given, which must outlive it. Keying by the field's key catches a field
// given twice under different names, such as once by key and once by label.
std::map<std::string, const Assignment*> assignmentsByField(const std::vector<FieldDef>& fields,
                                                            const std::vector<Assignment>& given,
                                                            const FieldAliases& aliases) {
    std::map<std::string, const Assignment*> byKey;
    for (const Assignment& a : given) {
        const FieldDef& f = fieldNamed(fields, a.name, aliases);
        if (!byKey.emplace(f.key, &a).second)
            throw UsageError{"the field " + f.key + " (" + f.label + ") is given twice"};
    }
    return byKey;
}

}  // namespace

ValueMap enteredValues(const AppController& app, const std::vector<FieldDef>& fields,
                       const ValueMap& initial, const std::vector<Assignment>& given,
                       const FieldAliases& aliases) {
    // Every name is resolved before any value is read, so a misspelt field is reported ahead of a
    // bad value.
    auto byKey = assignmentsByField(fields, given, aliases);
    ValueMap out;
    // Walking the fields, not the arguments, puts the result in field order.
    for (const FieldDef& f : fields) {
        auto it = byKey.find(f.key);
        if (it != byKey.end()) {
            checkRequired(f, it->second->text);
            out.set(f.key, readFieldText(app, f, it->second->text));
        } else if (isTextLike(f.type)) {
            // An untouched text field goes through its editor text and back, so it is normalized
            // as if the form had been saved. A required field that is empty in initial is refused
            // even though it was not on the command line.
            std::string text = editorText(initial.get(f.key));
            checkRequired(f, text);
            out.set(f.key, readFieldText(app, f, text));
        } else {
            // Other types keep their initial value as it is; a missing one still gets an entry,
            // holding the null value.
            checkRequired(f, initial.get(f.key).toText());
            out.set(f.key, initial.get(f.key));
        }
    }
    return out;
}

// The Required rule covers given fields only: leaving a required field out passes, but giving it
// with empty text is refused. No aliases apply here.
ValueMap givenValues(const AppController& app, const std::vector<FieldDef>& fields,
                     const std::vector<Assignment>& given) {
    auto byKey = assignmentsByField(fields, given, {});
    ValueMap out;
    for (const FieldDef& f : fields) {
        auto it = byKey.find(f.key);
        if (it == byKey.end()) continue;
        checkRequired(f, it->second->text);
        out.set(f.key, readFieldText(app, f, it->second->text));
    }
    return out;
}

std::optional<ValueMap> ArgumentDialog::showValuesDialog(const std::string&,
                                                         const std::vector<FieldDef>& fields,
                                                         const std::string&,
                                                         const ValueMap& initialValues) {
    // Set before the values are read, so opened() is true even when reading them throws.
    opened_ = true;
    return enteredValues(app_, fields, initialValues, given_, aliases_);
}

}  // namespace medora
