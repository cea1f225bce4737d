// Typed text as every face reads it (the form's boxes, the command line's field=value): one
// trim rule over all of Unicode's white space, one lenient number reading, empty numbers as 0.

#include <gtest/gtest.h>

#include "app/typed_text.h"

namespace medora {
namespace {

FieldDef field(FieldType type, bool required = false) {
    FieldDef f;
    f.key = "f";
    f.label = "F";
    f.type = type;
    f.required = required;
    return f;
}

TEST(TypedText, OneReadingOfWhatWasTyped) {
    const struct {
        FieldType type;
        bool required;
        const char* typed;
        TypedProblem problem;
        Value stored;
    } cases[] = {
        // An em space before and after, as a word processor pastes it.
        {FieldType::Text, false,
         " \xE2\x80\x83"
         "Asha\xE2\x80\x83 ",
         TypedProblem::None, Value("Asha")},
        {FieldType::Text, true, "\xC2\xA0\xE3\x80\x80", TypedProblem::Required, Value("")},
        {FieldType::Multiline, false, "\xE2\x80\x83line one\nline two\n", TypedProblem::None,
         Value("line one\nline two")},
        {FieldType::Phone, false,
         "\xE2\x80\xAF"
         "98450 12345",
         TypedProblem::None, Value("98450 12345")},
        {FieldType::Number, false, "", TypedProblem::None, Value(0)},
        {FieldType::Number, true, " \xE2\x80\x83", TypedProblem::Required, Value(0)},
        {FieldType::Money, false, "Rs 1,200 ", TypedProblem::None, Value(1200.0)},
        {FieldType::Money, false,
         "\xE2\x80\x83"
         "abc",
         TypedProblem::NotANumber, Value(0)},
        {FieldType::Percent, false, "(12.5)", TypedProblem::None, Value(-12.5)},
        // Copied from a right-to-left screen, where values are held in direction isolates.
        {FieldType::Phone, false, "\u2066+92 300 5550120\u2069", TypedProblem::None,
         Value("+92 300 5550120")},
        {FieldType::Money, false, "\u2066Rs 1,250\u2069", TypedProblem::None, Value(1250.0)},
        {FieldType::Text, false, "\u2068Dr \u0623\u062D\u0645\u062F\u2069", TypedProblem::None,
         Value("Dr \u0623\u062D\u0645\u062F")},
        {FieldType::Text, true, "\u2068\u2069", TypedProblem::Required, Value("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const FieldDef f = field(c.type, c.required);
        EXPECT_EQ(typedTextProblem(f, c.typed), c.problem);
        EXPECT_EQ(typedTextValue(f, c.typed), c.stored);
    }
    EXPECT_STREQ(typedProblemText(TypedProblem::Required), "Required");
    EXPECT_STREQ(typedProblemText(TypedProblem::NotANumber), "Enter a number");
}

TEST(TypedText, ABoxOpensWithTheStoredValueAsText) {
    const std::pair<Value, std::string> cases[] = {
        {Value(), ""},   {Value(1250.0), "1250"},         {Value(12.5), "12.5"},
        {Value(7), "7"}, {Value("LAB-0001"), "LAB-0001"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(editorText(value), text);
}

}  // namespace
}  // namespace medora
