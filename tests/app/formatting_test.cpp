/*
 * Pins how values become text for people and how loosely typed text becomes numbers and dates. The
 * first tests call the plain functions with tables of cases. The FieldFormatting tests go through
 * an AppController, where the definition of a field, the saved settings and the live store decide
 * the result. Several cases lie just beside each other on purpose, since the exact border between
 * two readings is what must not move.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "test_support.h"

namespace medora {
namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The stored double decides what is
// a half: 0.125 is exact and gives 0.13, while 2.675 is stored slightly below and gives 2.67. A
// small negative value keeps its sign as -0.00, but negative zero itself prints as 0.
TEST(Formatting, FormatNumber) {
    struct Case {
        double v;
        int d;
        const char* text;
    } cases[] = {
        {1250, 0, "1,250"},
        {1250.5, 2, "1,250.50"},
        {-0.004, 2, "-0.00"},
        {999.5, 0, "1,000"},
        {0.5, 0, "1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {2.675, 2, "2.67"},
        {1234567, 0, "1,234,567"},
        {-0.0, 0, "0"},
        {0.125, 2, "0.13"},
        {100, 0, "100"},
        {999999.995, 2, "999,999.99"},
        {1e15, 0, "1,000,000,000,000,000"},
        {12, 2, "12.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v, c.d), c.text) << c.v << " " << c.d;
}

TEST(Formatting, MoneyDateAndKeys) {
    EXPECT_EQ(formatMoney({"Rs", 0}, 1250), "Rs 1,250");
    EXPECT_EQ(formatMoney({"Rs", 2}, 1250), "Rs 1,250.00");
    // The space after the symbol stays even when the symbol is empty.
    EXPECT_EQ(formatMoney({"", 0}, 5), " 5");
    // After a right-to-left symbol a negative number starts with a left-to-right mark, which
    // keeps the minus in front of the digits when the line is laid out.
    const struct {
        const char* symbol;
        double v;
        const char* text;
    } signs[] = {
        {"\u0631.\u0633", -1250, "\u0631.\u0633 \u200E-1,250"},
        {"\u0631.\u0633", 1250, "\u0631.\u0633 1,250"},
        {"\u20AA", -5, "\u20AA -5"},  // the shekel sign is no letter
        {"\u05E9\u05D7", -5, "\u05E9\u05D7 \u200E-5"},
        {"Rs", -5, "Rs -5"},
    };
    for (const auto& c : signs) EXPECT_EQ(formatMoney({c.symbol, 0}, c.v), c.text) << c.text;
    EXPECT_EQ(formatDate(Date{2025, 3, 7}), "07 Mar 2025");
    EXPECT_EQ(formatDate(std::nullopt), "");
    EXPECT_EQ(formatDate(Date{987, 12, 25}), "25 Dec 987");
    // A key pads the year to four digits so that keys sort by date as plain text; the display form
    // above leaves 987 unpadded.
    EXPECT_EQ(dateKey(Date{987, 1, 2}), "0987-01-02");

    ValueMap settings;
    EXPECT_EQ(moneyFormatFrom(settings, "Rs").symbol, "Rs");
    // An empty currency that was set on purpose wins over the fallback Rs; only a missing key
    // falls back.
    settings.set("currency", "");
    settings.set("decimals", 2);
    EXPECT_EQ(moneyFormatFrom(settings, "Rs").symbol, "");
    EXPECT_EQ(moneyFormatFrom(settings, "Rs").decimals, 2);
    // Text is not taken for a number here: "2" gives 0 decimals, unlike the number 2 just above.
    settings.set("decimals", "2");
    EXPECT_EQ(moneyFormatFrom(settings, "Rs").decimals, 0);
}

// Brackets mean negative, and letters, spaces and signs such as % are dropped, which is why 1e5
// reads as 15. A comma after the last dot is the decimal point and the dots are grouping, so
// 1.234,50 is 1234.5. Without a dot the digits decide: 12,5 is 12.5 but 1,234 is 1234.
TEST(Formatting, ParseLenientNumber) {
    struct Case {
        const char* text;
        double v;  // NaN: not a number
    } cases[] = {
        {"(1,250.00)", -1250},
        {"Rs 1,200", 1200},
        {"12,5", 12.5},
        {"1.234,50", 1234.5},
        {"1,234", 1234},
        {"1e5", 15},
        {"  42 ", 42},
        {"-7.5", -7.5},
        {"12%", 12},
        {".5", 0.5},
        {"1,2,3", 123},
        {"(-5)", -5},
        {"abc", NAN},
        {"", NAN},
        {"1.2.3", NAN},
        {"--1", NAN},
        {"+", NAN},
        {"5-", NAN},
        // Several commas after the last dot: only the first becomes a point.
        {"1.234,56,7", NAN},
        {"1.2,3", 12.3},
        {"9.999,5", 9999.5},
    };
    for (const auto& c : cases) {
        double got = parseLenientNumber(c.text);
        // NaN is not equal even to itself, so the cases that are no number need a check of their
        // own.
        if (std::isnan(c.v))
            EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
        else
            EXPECT_EQ(got, c.v) << c.text;
    }
    double negZero = parseLenientNumber("(0)");
    // The brackets turn 0 into negative zero. Comparing with 0 cannot show that, hence the look at
    // the sign bit.
    EXPECT_TRUE(negZero == 0 && std::signbit(negZero));
}

// Numeric dates are read day first, so 03/04/2024 is 3 April. 03/14/2024 has no month 14 and is
// read month first instead. 31/04/2024 fails both ways, as April has 30 days and there is no month
// 31. A time after an ISO date is ignored, but a stray letter makes the text no date.
TEST(Formatting, ParseLenientDate) {
    struct Case {
        const char* text;
        std::optional<Date> d;
    } cases[] = {
        {"03/04/2024", Date{2024, 4, 3}},
        {"03/14/2024", Date{2024, 3, 14}},
        {"31/04/2024", std::nullopt},
        {"5 Mar 2024", Date{2024, 3, 5}},
        {"March 5th, 2024", Date{2024, 3, 5}},
        {"2024/03/05", Date{2024, 3, 5}},
        {"05-Mar-2024", std::nullopt},
        {"2024-3-5", Date{2024, 3, 5}},
        {"2024-03-05T10:00:00Z", Date{2024, 3, 5}},
        {"2024-03-05 10:00", Date{2024, 3, 5}},
        {"1.2.24", Date{2024, 2, 1}},
        {"29/02/2023", std::nullopt},
        {"29/02/2024", Date{2024, 2, 29}},
        {"13/13/2024", std::nullopt},
        {"0999-01-01", std::nullopt},
        {"", std::nullopt},
        {"Mar 2024", std::nullopt},
        {"2024-03-05x", std::nullopt},
        {"Tuesday, 5 March 2024", Date{2024, 3, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseLenientDate(c.text), c.d) << c.text;
}

class FieldFormatting : public testing::AppTest {
protected:
    // Stores the person and gives a copy to edit.
    std::shared_ptr<Record> person(ValueMap values) {
        // putRecords does not make the required check of saveRecord, which lets a later test store
        // a person with an empty name.
        auto r = app.newRecord(app.definition().tableByKey("people"), values);
        app.putRecords({r});
        return editableCopy(*r);
    }
};

// The type of the field decides, not only the value: 1985 as a year has no comma, while 2000 as a
// count gets one. The text "true" is not the boolean and shows as No. A key with no value gives
// empty text.
TEST_F(FieldFormatting, ByType) {
    auto p = person({{"name", "Asha"},
                     {"born", 1985},
                     {"age", 45},
                     {"count", 2000},
                     {"share", 12.5},
                     {"vip", "true"},
                     {"since", "2025-03-07T10:00"}});
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"born", "1985"},         {"age", "45"},  {"count", "2,000"},
                 {"share", "12.50%"},      {"vip", "No"},  {"kind", "Walk-in"},
                 {"since", "07 Mar 2025"}, {"missing", ""}};
    for (const auto& c : cases) EXPECT_EQ(app.formatFieldValue(*p, c.key), c.text) << c.key;

    // These edits are never stored. The formatter reads the record it is given, so a form can show
    // values that are not yet saved.
    p->values.set("vip", true);
    p->values.set("share", 12);
    p->values.set("born", 1985.5);
    EXPECT_EQ(app.formatFieldValue(*p, "vip"), "Yes");
    EXPECT_EQ(app.formatFieldValue(*p, "share"), "12%");
    EXPECT_EQ(app.formatFieldValue(*p, "born"), "1986");
}

// A price of 0 is a real price and is shown, while a null price shows nothing.
TEST_F(FieldFormatting, MoneyRespectsSettingsAndEmptyShowsNothing) {
    auto test =
        app.newRecord(app.definition().tableByKey("tests"), {{"name", "CBC"}, {"price", 0}});
    EXPECT_EQ(app.formatFieldValue(*test, "price"), "Rs 0");
    test->values.set("price", Value());
    EXPECT_EQ(app.formatFieldValue(*test, "price"), "");
    test->values.set("price", 1250);
    // The next call already uses the new symbol and decimals for the same record, so nothing may
    // hold on to an older money format.
    app.saveSettings({{"decimals", 2}, {"currency", "$"}});
    EXPECT_EQ(app.formatFieldValue(*test, "price"), "$ 1,250.00");
}

TEST_F(FieldFormatting, TitlesAndReferences) {
    auto p = person({{"name", ""}});
    EXPECT_EQ(app.recordTitle(p.get()), "(untitled)");
    EXPECT_EQ(app.recordTitle(nullptr), "");
    p->values.set("name", "Ravi");
    // The changed name has to be stored first, because a reference is resolved through the live
    // store and not through this copy.
    app.putRecords({p});
    auto order = app.newRecord(app.definition().tableByKey("orders"), {{"person", p->id}});
    order->values.set("number", "ORD-0007");
    EXPECT_EQ(app.recordTitle(order.get()), "ORD-0007");
    EXPECT_EQ(app.formatFieldValue(*order, "person"), "Ravi");
    // Not refused, because the order that points to this person was never stored. Its reference
    // now leads nowhere and shows as empty text.
    app.deleteRecord(*p);
    EXPECT_EQ(app.formatFieldValue(*order, "person"), "");
}

// A plain whole number has no decimals and a fraction gets two, whatever the money format says;
// that format counts only when the money flag is set. Text passes through unchanged.
TEST(Formatting, ComputedValues) {
    MoneyFormat rs{"Rs", 0};
    EXPECT_EQ(formatComputedValue(Value(), false, rs), "");
    EXPECT_EQ(formatComputedValue(Value(3), false, rs), "3");
    EXPECT_EQ(formatComputedValue(Value(3.5), false, rs), "3.50");
    EXPECT_EQ(formatComputedValue(Value(1250.0), true, rs), "Rs 1,250");
    EXPECT_EQ(formatComputedValue(Value("2 of 3"), false, rs), "2 of 3");
    EXPECT_EQ(formatComputedValue(Date{2025, 3, 7}, false, rs), "07 Mar 2025");
}

}  // namespace
}  // namespace medora
