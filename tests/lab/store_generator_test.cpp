/*
 * Checks the generated laboratory store at three sizes: 3000 orders for sound links and believable
 * proportions, 200 for repeatability, and 100000 for the size of the saved tables. The first and
 * last tests generate into the app's store through a change; the middle one builds separate stores
 * with a clock of their own.
 */
#include <gmock/gmock.h>

#include <map>

#include "base/json.h"
#include "lab/order_figures.h"
#include "lab/store_generator.h"
#include "lab_fixture.h"
#include "store/data_folder.h"
#include "store/record_codec.h"

namespace medora::testing {
namespace {

TEST_F(LabTest, GeneratedStoreIsConsistentAndRealistic) {
    app.change([](RecordStore& s) { generateLabStore(s, 3000, 7); });
    EXPECT_EQ(store().countOf("orders"), 3000u);
    EXPECT_EQ(store().countOf("patients"), 2000u);
    EXPECT_EQ(store().countOf("tests"), 200u);
    EXPECT_EQ(store().countOf("doctors"), 50u);
    // About three items an order: 3000 × 3 = 9000, with anything from 8700 to 9300 accepted.
    EXPECT_NEAR(static_cast<double>(store().countOf("items")), 9000, 300);
    EXPECT_EQ(store().counter("orders"), 3000);

    std::map<std::string, int> statuses;
    int flagged = 0, unpaid = 0, withDoctor = 0;
    const Date today = store().today();
    std::string previousDate;
    for (const RecordPtr& order : store().recordsOf("orders")) {
        ASSERT_TRUE(store().getRecord("patients", textOf(*order, "patient")));
        // An order may lack a doctor, but one that is named must exist in the store.
        if (order->values.contains("doctor")) {
            ASSERT_TRUE(store().getRecord("doctors", textOf(*order, "doctor")));
            ++withDoctor;
        }
        auto date = dateOf(*order, "date");
        // Stops the test here if the date cannot be read, because the next lines dereference it.
        ASSERT_TRUE(date);
        EXPECT_LE(*date, today);
        EXPECT_GT(*date, addDays(today, -365));
        // Dates are written year first with fixed widths, so comparing them as text follows the
        // calendar. The first order is compared with an empty string, which is never greater.
        EXPECT_GE(textOf(*order, "date"), previousDate);  // numbers rise with the date
        previousDate = textOf(*order, "date");
        ++statuses[textOf(*order, "status")];
        if (orderFigures(store(), *order).due > 0) ++unpaid;
        auto items = orderItems(store(), *order);
        EXPECT_GE(items.size(), 1u);
        for (const RecordPtr& item : items) {
            ASSERT_TRUE(itemTest(store(), *item));
            if (!resultFlag(store(), *item).empty()) ++flagged;
            // Only orders with a pending status may have items without a result.
            if (!isPendingStatus(textOf(*order, "status"))) {
                EXPECT_FALSE(textOf(*item, "result").empty());
            }
        }
    }
    // This count must come before the lookup below: operator[] adds a missing status to the map
    // and would raise the size.
    EXPECT_EQ(statuses.size(), 5u);
    EXPECT_GT(statuses["Delivered"], 2000);
    EXPECT_GT(flagged, 500);
    EXPECT_GT(unpaid, 300);
    EXPECT_GT(withDoctor, 1800);
}

TEST_F(LabTest, GeneratedStoreDependsOnlyOnSeedAndClock) {
    // Each call starts from an empty store and a clock set to the same day, so the seed is the
    // only input that differs between calls.
    auto render = [&](uint64_t seed) {
        ManualClock c;
        c.setToday({2025, 3, 7});
        RecordStore s(c);
        generateLabStore(s, 200, seed);
        std::string out;
        for (const char* t : {"orders", "items", "patients", "tests", "doctors"})
            encodeTable(s.recordsOf(t), out);
        return out;
    };
    EXPECT_EQ(render(5), render(5));
    EXPECT_NE(render(5), render(6));
}

// A hundred thousand orders (five years at fifty a day) must save: every table file within the
// data folder's limit.
TEST_F(LabTest, HundredThousandOrdersFitTheFileLimit) {
    app.change([](RecordStore& s) { generateLabStore(s, 100000, 1); });
    for (const char* t : {"orders", "items", "patients", "tests", "doctors"}) {
        // The file's text as the controller writes it: the records' objects in an array.
        std::string text = encodeTable(store().recordsOf(t));
        // Without a lower bound, a table that was left empty would pass the size limit unnoticed.
        EXPECT_GT(text.size(), 1000u) << t;
        EXPECT_LE(text.size(), DataFolder::kMaxFileBytes) << t;
    }
}

}  // namespace
}  // namespace medora::testing
