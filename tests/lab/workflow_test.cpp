/*
 * Checks what the lab derives from its stored records: result flags, range texts, order money,
 * stats and badges. Most tests walk through a table of cases, add the test, order and item records
 * for each through the fixture, and compare the derived value with the expected one. Items only
 * refer to their test, so limits and prices are looked up in the store when a value is asked for.
 * Several cases therefore cover a missing test, an empty limit, or a number stored as text.
 */
#include <gmock/gmock.h>

#include "lab/lab_workflow.h"
#include "lab/order_figures.h"
#include "lab/store_generator.h"
#include "lab_fixture.h"

namespace medora::testing {
namespace {

// One row gives the limits of a test, the result as typed and the flag expected for it. An empty
// Value is a limit that was not given.
struct FlagCase {
    Value low, high;
    std::string result;
    std::string flag;
};

TEST_F(LabTest, ResultFlagsCompareTheTrimmedNumberWithInclusiveLimits) {
    // A result equal to a limit is normal, so 12 and 16 both pass for 12 to 16. " 7.1 " is trimmed
    // and lies below 12; "1e2" is read as 100 and is high; "5,6" is not a number and gets no flag.
    // Limits stored as text count as numbers too: 5.61 is above "5.6".
    const FlagCase cases[] = {
        {12, 16, "12", ""},           {12, 16, "16", ""},       {12, 16, "11.99", "L"},
        {12, 16, "16.01", "H"},       {12, 16, " 7.1 ", "L"},   {12, 16, "5,6", ""},
        {12, 16, "Positive", ""},     {12, 16, "", ""},         {12, 16, "1e2", "H"},
        {Value(), 200, "250", "H"},   {Value(), 200, "-5", ""}, {70, Value(), "1000", ""},
        {70, Value(), "69", "L"},     {0.6, 1.2, "1.2", ""},    {"4", "5.6", "5.61", "H"},
        {Value(), Value(), "99", ""},
    };
    for (const FlagCase& c : cases) {
        RecordPtr test = addTest({{"name", "T"}, {"low", c.low}, {"high", c.high}});
        RecordPtr item = addItem(addOrder(), test, c.result);
        EXPECT_EQ(resultFlag(store(), *item), c.flag)
            << c.low.toText() << ".." << c.high.toText() << " result \"" << c.result << "\"";
    }
    // A missing test flags nothing.
    EXPECT_EQ(resultFlag(store(), *addItem(addOrder(), nullptr, "1000")), "");
}

TEST_F(LabTest, NormalRangeTextPrefersTheTextAndWritesLimitsAsStored) {
    // Numbers keep their stored form: 12 reads "12" and 12.0 reads "12.0". With only an upper
    // limit the text begins with the space before the dash, and two zeros give no range at all.
    struct Case {
        ValueMap values;
        std::string text;
    } cases[] = {
        {{{"low", 12}, {"high", 16}}, "12 \u2013 16"},
        {{{"low", 12.0}, {"high", 16.0}}, "12.0 \u2013 16.0"},
        {{{"high", 200}}, " \u2013 200"},
        {{{"low", 5}}, "\u2265 5"},
        {{{"low", 5.0}, {"high", 0.0}}, "\u2265 5.0"},  // as the form stores an empty upper end
        {{{"low", 0}, {"high", 0}}, ""},
        {{{"low", 1}, {"high", 2}, {"normal", "Negative"}}, "Negative"},
        {{{"normal", ""}}, ""},
    };
    for (auto& c : cases) EXPECT_EQ(normalRangeText(addTest(c.values).get()), c.text);
    EXPECT_EQ(normalRangeText(nullptr), "");
    // Limits flag even when a normal text is shown.
    RecordPtr both = addTest({{"low", 1}, {"high", 2}, {"normal", "Negative"}});
    // The shown range is "Negative", yet 3 is still compared with the limits and lies above 2.
    EXPECT_EQ(resultFlag(store(), *addItem(addOrder(), both, "3")), "H");
}

// The form stores an empty number as 0, so an upper end of 0 under a lower end of 0 or more
// is no upper end; ranges from files keep their nothing.
TEST_F(LabTest, RangesFlagOnlyTheEndsTheLabGave) {
    // These values fall below, on, between and above the ends 5 and 10; -1 is there for the ranges
    // that touch zero.
    const std::vector<std::string> results = {"-1", "4", "5", "7", "10", "11", "50"};
    // A lower end of 0 does count beside an upper end of 10, so -1 is low there, while a missing
    // lower end leaves it unflagged. When both ends are 0 not even -1 is flagged. From -2 to 0 the
    // upper end is real, because the lower one is below zero: -1 is normal and 4 is high.
    const struct {
        const char* range;
        Value low, high;
        std::vector<std::string> flags;  // one per result
    } ranges[] = {
        {"both ends", 5, 10, {"L", "L", "", "", "", "H", "H"}},
        {"only low, from the form", 5.0, 0.0, {"L", "L", "", "", "", "", ""}},
        {"only low, from a file", 5, Value(), {"L", "L", "", "", "", "", ""}},
        {"only high, from the form", 0.0, 10.0, {"L", "", "", "", "", "H", "H"}},
        {"only high, from a file", Value(), 10, {"", "", "", "", "", "H", "H"}},
        {"none, from the form", 0.0, 0.0, {"", "", "", "", "", "", ""}},
        {"none, from a file", Value(), Value(), {"", "", "", "", "", "", ""}},
        {"below zero up to zero", -2, 0, {"", "H", "H", "H", "H", "H", "H"}},
    };
    for (const auto& r : ranges) {
        RecordPtr test = addTest({{"name", "T"}, {"low", r.low}, {"high", r.high}});
        RecordPtr order = addOrder();
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(resultFlag(store(), *addItem(order, test, results[i])), r.flags[i])
                << r.range << ", result " << results[i];
    }
}

TEST_F(LabTest, OrderMoneyReadsCurrentPricesAndNeverGoesBelowZero) {
    RecordPtr a = addTest({{"name", "A"}, {"price", 300}});
    // A price stored as text counts like a number, so both tests together cost 300 + 450 = 750.
    RecordPtr b = addTest({{"name", "B"}, {"price", "450"}});
    // Net is the total less the discount, and due is the net less what was paid, each held at 0 or
    // above. With 100 off and 200 paid: 750 - 100 = 650, then 650 - 200 = 450. A paid value that
    // is no number counts as 0, so the last case owes 750 - 50 = 700.
    struct Case {
        Value discount, paid;
        double total, net, due;
    } cases[] = {
        {0, 0, 750, 750, 750},        {100, 200.0, 750, 650, 450},
        {1000, 0, 750, 0, 0},    // discount above the total
        {0, 1000, 750, 750, 0},  // overpaid
        {"50", "abc", 750, 700, 700},
    };
    for (const Case& c : cases) {
        RecordPtr order = addOrder({{"discount", c.discount}, {"paid", c.paid}});
        addItem(order, a);
        addItem(order, b);
        addItem(order, nullptr);  // a removed test adds nothing
        OrderFigures f = orderFigures(store(), *order);
        // The item without a test is still counted, though it adds no money.
        EXPECT_EQ(f.items, 3u);
        EXPECT_DOUBLE_EQ(f.total, c.total);
        EXPECT_DOUBLE_EQ(f.net, c.net);
        EXPECT_DOUBLE_EQ(f.due, c.due);
    }
    // A new price changes every order that uses the test.
    RecordPtr order = addOrder();
    addItem(order, a);
    set(a, {{"price", 500}});
    EXPECT_DOUBLE_EQ(orderFigures(store(), *order).total, 500);
}

// Dashboards and reports read prices once per build; they must reckon exactly as one order does.
TEST_F(LabTest, ReckoningManyOrdersAgreesWithOneOrder) {
    app.change([](RecordStore& s) { generateLabStore(s, 300, 5); });
    RecordPtr numbered = add("tests", {{"name", "By number"}, {"price", 75}});
    // This record is put with a chosen id, so that the number 42 stored in the item below has an
    // id "42" to match.
    put(std::make_shared<Record>(Record{"tests", "42", {{"name", "Id 42"}, {"price", "120"}}}));
    RecordPtr odd = addOrder({{"discount", "10"}, {"paid", 1.5}});
    addItem(odd, numbered);
    addItem(odd, nullptr);
    add("items", {{"order", odd->id}, {"test", 42}});  // a test id stored as a number
    // The reckoner is made after the last record is added, since it reads the prices only once.
    const OrderReckoner reckoner(store());
    for (const RecordPtr& order : store().recordsOf("orders")) {
        OrderFigures one = orderFigures(store(), *order), many = reckoner.figures(*order);
        EXPECT_EQ(one.items, many.items);
        // The amounts are compared exactly, without a tolerance, so both ways of reckoning must
        // arrive at the very same double.
        EXPECT_EQ(one.total, many.total);
        EXPECT_EQ(one.net, many.net);
        EXPECT_EQ(one.due, many.due);
    }
    // 75 for the first item, nothing for the one without a test, and 120 for the test found
    // through the numeric id. The discount is not part of the total.
    EXPECT_EQ(reckoner.figures(*odd).total, 195);
}

TEST_F(LabTest, OrderStatsShowCountsMoneyAndTones) {
    RecordPtr hb = addTest({{"name", "Haemoglobin"}, {"low", 12}, {"high", 16}, {"price", 300}});
    RecordPtr order = addOrder({{"discount", 100}, {"paid", 100.0}});
    addItem(order, hb, "10");
    addItem(order, hb, " ");
    addItem(order, hb, "13");
    EXPECT_EQ(statText("orders", "Tests", *order), "3");
    // The stat called "Total" is the amount after the discount: 3 × 300 - 100 = 800. Due then
    // takes off the 100 paid.
    EXPECT_EQ(statText("orders", "Total", *order), "Rs 800");
    EXPECT_EQ(statText("orders", "Due", *order), "Rs 700");
    // A result of blanks only does not count as entered, so "10" and "13" make two of three. Of
    // these only 10 lies outside 12 to 16.
    EXPECT_EQ(statText("orders", "Results entered", *order), "2 of 3");
    EXPECT_EQ(statText("orders", "Abnormal results", *order), "1");

    // Looks up the stat by its label and asks it for the tone. An unknown label or a stat without
    // a tone gives nullopt, which fails the comparison instead of crashing.
    auto tone = [&](const std::string& label, const RecordPtr& r) {
        for (const RecordStat& s : table("orders").stats)
            if (s.label == label && s.tone) return s.tone(*r, store());
        return std::optional<Tone>();
    };
    EXPECT_EQ(tone("Due", order), Tone::Red);
    EXPECT_EQ(tone("Abnormal results", order), Tone::Red);
    set(order, {{"paid", 800.0}});
    EXPECT_EQ(tone("Due", order), Tone::Green);
    EXPECT_EQ(statText("orders", "Due", *order), "Rs 0");
}

TEST_F(LabTest, ItemPatientAndDoctorStats) {
    RecordPtr hb = addTest({{"name", "Haemoglobin"}, {"low", 12}, {"high", 16}, {"price", 300}});
    RecordPtr patient = add("patients", {{"name", "Ann"}});
    RecordPtr doctor = add("doctors", {{"name", "Dr. B"}, {"commission", 12.5}});
    // The four orders differ in their dates: this month, the month before, the same month a year
    // earlier, and a text that is no date. Only the first may count for "this month", so the year
    // must be compared as well as the month.
    RecordPtr march =
        addOrder({{"patient", patient->id}, {"doctor", doctor->id}, {"date", "2025-03-01"}});
    RecordPtr february =
        addOrder({{"patient", patient->id}, {"doctor", doctor->id}, {"date", "2025-02-28"}});
    RecordPtr lastYear = addOrder({{"doctor", doctor->id}, {"date", "2024-03-07"}});
    RecordPtr undated = addOrder({{"doctor", doctor->id}, {"date", "soon"}});
    for (const RecordPtr& o : {march, february, lastYear, undated}) addItem(o, hb);
    // An item without a test on the March order must leave the patient's unpaid sum and the
    // doctor's commission as they are.
    RecordPtr orphan = addItem(march, nullptr);

    EXPECT_EQ(statText("items", "Normal range", *store().recordsOf("items")[0]), "12 \u2013 16");
    EXPECT_EQ(statText("items", "Price", *store().recordsOf("items")[0]), "Rs 300");
    // Without a test the price is left empty rather than shown as "Rs 0".
    EXPECT_EQ(statText("items", "Price", *orphan), "");
    EXPECT_EQ(statText("patients", "Visits", *patient), "2");
    // Only the March and February orders name the patient, and each owes 300.
    EXPECT_EQ(statText("patients", "Unpaid", *patient), "Rs 600");
    EXPECT_EQ(statText("doctors", "Referrals this month", *doctor), "1");
    EXPECT_EQ(statText("doctors", "Commission this month", *doctor), "Rs 38");  // 300 × 12.5 %
    // The stat's value keeps the exact amount; rounding to 38 happens only in the text.
    EXPECT_DOUBLE_EQ(std::get<Value>(stat("doctors", "Commission this month", *doctor)).asReal(),
                     37.5);
}

TEST_F(LabTest, BadgesFollowStatusAndResult) {
    // "Reported" is the one status here shown under another label. An order without a status still
    // gets a badge, orange with an empty label.
    const std::pair<Value, std::optional<StatusBadge>> orders[] = {
        {"Delivered", StatusBadge{"Delivered", Tone::Green}},
        {"Reported", StatusBadge{"Ready", Tone::Teal}},
        {"Registered", StatusBadge{"Registered", Tone::Grey}},
        {"Sample collected", StatusBadge{"Sample collected", Tone::Orange}},
        {"In progress", StatusBadge{"In progress", Tone::Orange}},
        {Value(), StatusBadge{"", Tone::Orange}},
    };
    for (const auto& [status, badge] : orders) {
        auto got = orderBadge(*addOrder({{"status", status}}), store());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->label, badge->label);
        EXPECT_EQ(got->tone, badge->tone);
    }

    RecordPtr hb = addTest({{"low", 12}, {"high", 16}});
    // No label means no badge at all: for a normal number, for words, and for a single space. Only
    // a truly empty result is "Pending".
    const std::pair<std::string, std::optional<std::string>> items[] = {
        {"17", "High"},
        {"11", "Low"},
        {"", "Pending"},
        {"13", std::nullopt},
        {"Non-reactive", std::nullopt},
        {" ", std::nullopt},
    };
    for (const auto& [result, label] : items) {
        auto got = itemBadge(*addItem(addOrder(), hb, result), store());
        // A missing badge becomes a missing label, so one comparison covers both kinds of case.
        EXPECT_EQ(got ? std::optional<std::string>(got->label) : std::nullopt, label) << result;
    }
    // The tones tell the flags apart: red for high, blue for low, grey for pending.
    EXPECT_EQ(itemBadge(*addItem(addOrder(), hb, "17"), store())->tone, Tone::Red);
    EXPECT_EQ(itemBadge(*addItem(addOrder(), hb, "1"), store())->tone, Tone::Blue);
    EXPECT_EQ(itemBadge(*addItem(addOrder(), hb, ""), store())->tone, Tone::Grey);
}

}  // namespace
}  // namespace medora::testing
