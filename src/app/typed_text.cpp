/*
 * Converts between stored values and the text of an editor box. typedTextProblem judges the text
 * and typedTextValue converts it; both strip isolates and trim in the same way, so they judge and
 * store the same text.
 */
#include "app/typed_text.h"

#include <cmath>

#include "app/formatting.h"
#include "base/text.h"
#include "l10n/bidi.h"
#include "l10n/translate.h"

namespace medora {

bool isTextLike(FieldType type) {
    switch (type) {
        case FieldType::Date:
        case FieldType::Choice:
        case FieldType::Ref:
        case FieldType::Toggle:
            return false;
        // A field type added later counts as text-like until it is listed above.
        default:
            return true;
    }
}

bool isNumeric(FieldType type) {
    return type == FieldType::Number || type == FieldType::Money || type == FieldType::Percent;
}

std::string editorText(const Value& value) {
    if (value.isNull()) return {};
    // 1250.0 opens as "1250", while 12.5 falls through to toText. The 1e15 bound keeps the cast
    // within int64_t and the whole number exact.
    if (value.isReal() && std::isfinite(value.asReal()) &&
        std::trunc(value.asReal()) == value.asReal() && std::fabs(value.asReal()) < 1e15)
        return std::to_string(static_cast<int64_t>(value.asReal()));
    return value.toText();
}

TypedProblem typedTextProblem(const FieldDef& field, std::string_view text) {
    // Needs a name of its own because trimmed is a view into it.
    const std::string plain = withoutIsolates(text);
    const std::string_view trimmed = trimView(plain);
    if (field.required && trimmed.empty()) return TypedProblem::Required;
    // An empty optional number is no problem; typedTextValue stores it as 0.
    if (isNumeric(field.type) && !trimmed.empty() && std::isnan(parseLenientNumber(trimmed)))
        return TypedProblem::NotANumber;
    return TypedProblem::None;
}

const char* typedProblemText(TypedProblem problem) {
    switch (problem) {
        case TypedProblem::Required:
            return translatable("Required");
        case TypedProblem::NotANumber:
            return translatable("Enter a number");
        case TypedProblem::None:
            break;
    }
    return "";
}

Value typedTextValue(const FieldDef& field, std::string_view text) {
    // A value copied from the screen brings the isolates it was shown in; they are no part of it.
    const std::string trimmed(trimView(withoutIsolates(text)));
    if (!isNumeric(field.type)) return Value(trimmed);
    const double number = trimmed.empty() ? NAN : parseLenientNumber(trimmed);
    // "abc" also becomes 0 here, so only typedTextProblem can tell it from a typed zero.
    return std::isnan(number) ? Value(0) : Value(number);
}

}  // namespace medora
