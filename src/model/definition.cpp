/*
 * Key lookups, title choice, tone colours, the file-name rule and the dialog-driven run of an
 * action. Lookups scan their vectors in order and return pointers or references into them, so a
 * result is valid only while the definition lives and its vectors stay unchanged.
 * RecordAction::run joins an action's two steps through a dialog that answers at once.
 */
#include "model/definition.h"

#include "base/errors.h"

namespace medora {

unsigned toneRgb(Tone tone) {
    switch (tone) {
        case Tone::Orange:
            return 0xFF9800;
        case Tone::Green:
            return 0x4CAF50;
        case Tone::Red:
            return 0xF44336;
        case Tone::Blue:
            return 0x2196F3;
        case Tone::Grey:
            return 0x9E9E9E;
        case Tone::Teal:
            return 0x009688;
    }
    // Reached only by a value outside the enumerators, which then looks like Grey.
    return 0x9E9E9E;
}

const char* toneName(Tone tone) {
    switch (tone) {
        case Tone::Orange:
            return "Orange";
        case Tone::Green:
            return "Green";
        case Tone::Red:
            return "Red";
        case Tone::Blue:
            return "Blue";
        case Tone::Grey:
            return "Grey";
        case Tone::Teal:
            return "Teal";
    }
    return "Grey";
}

const FieldDef* TableDef::fieldByKey(std::string_view k) const {
    for (const FieldDef& f : fields)
        if (f.key == k) return &f;
    return nullptr;
}

std::string TableDef::titleKey() const {
    if (titleField) return *titleField;
    if (numberPrefix) return "number";
    return fields.empty() ? std::string() : fields.front().key;
}

const TableDef* AppDefinition::findTable(std::string_view k) const {
    for (const TableDef& t : tables)
        if (t.key == k) return &t;
    return nullptr;
}

// A null result on cancel comes before apply, so nothing is changed. With no ask, or an ask that
// returns nothing, apply runs at once with an empty map.
RecordPtr RecordAction::run(ActionContext& context) const {
    std::optional<ValuesRequest> request =
        ask ? ask(*context.record, context.controller) : std::nullopt;
    ValueMap entered;
    if (request) {
        std::optional<ValueMap> answer = context.dialogs.showValuesDialog(
            request->title, request->fields, request->saveLabel, request->initialValues);
        if (!answer) return nullptr;
        entered = std::move(*answer);
    }
    return apply(context.controller, *context.record, entered);
}

const TableDef& AppDefinition::tableByKey(std::string_view k) const {
    if (const TableDef* t = findTable(k)) return *t;
    throw InvalidArgument("key", "no table named \"" + std::string(k) + "\"");
}

bool isValidFileName(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(text.front())) return false;
    for (char c : text)
        if (!lowerOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
    // Dots pass the loop one by one, so "a..b" is refused only here, while "a.b" is accepted.
    return text.find("..") == std::string_view::npos;
}

const std::string& checkFileName(const std::string& text) {
    if (!isValidFileName(text))
        throw InvalidArgument("name", "\"" + text + "\" is not a valid file name");
    // This is the caller's own string, so the reference must not outlive the argument.
    return text;
}

}  // namespace medora
