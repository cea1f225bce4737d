#pragma once
// How text typed for a field becomes a stored value, the same in every face: the form's text
// boxes and the command line's field=value pairs are read by these functions, so a value typed
// in either is stored alike. One trim rule (trimView: every white space of Unicode), one
// lenient number reading, one empty-number rule.
//
//   typedTextValue(money, " Rs 1,200 ")       // 1200.0
//   typedTextProblem(money, "abc")            // TypedProblem::NotANumber
//   editorText(Value(1250.0))                 // "1250", what the box opens with

#include <string>
#include <string_view>

#include "base/value.h"
#include "model/definition.h"

namespace medora {

// The types typed into a box (text, multiline, number, money, percent, phone, email); the
// others are chosen (date, choice, ref, toggle).
bool isTextLike(FieldType type);
bool isNumeric(FieldType type);

// The text a box opens with: nothing gives "", a whole real number loses its ".0".
std::string editorText(const Value& value);

enum class TypedProblem { None, Required, NotANumber };
// What the form's checks say of text typed for a text-like field: the Required rule, then the
// Number rule.
TypedProblem typedTextProblem(const FieldDef& field, std::string_view text);
// The English message shown under the editor ("Required", "Enter a number"); empty for None.
const char* typedProblemText(TypedProblem problem);
// The stored value of text typed for a text-like field: the text without direction isolates
// (pasted from a right-to-left screen), trimmed; for number, money and percent that text read
// leniently, and the integer 0 when it is empty or holds no number.
Value typedTextValue(const FieldDef& field, std::string_view text);

}  // namespace medora
