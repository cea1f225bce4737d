/*
 * Runs the three order actions against a stored order: entering results, receiving payment and
 * marking as delivered. Most tests script the dialog, call run and then check the order, the
 * recorded dialog call and often the data files. Two tests use the ask and apply halves of an
 * action separately, to change or delete the order between question and answer. Comparing file
 * contents before and after shows that a cancel or refusal wrote nothing.
 */
#include <gmock/gmock.h>

#include "base/errors.h"
#include "lab_fixture.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;

class OrderActionsTest : public LabTest {
protected:
    // One result is empty and the other is in, so the order's status depends on the first item
    // alone. The prices 300 and 900 with no discount and nothing paid leave 1,200 due.
    OrderActionsTest() {
        hb = addTest(
            {{"name", "Haemoglobin"}, {"unit", "g/dL"}, {"low", 12}, {"high", 16}, {"price", 300}});
        // Describes its normal range in words instead of bounds, and its empty unit must not leave
        // empty brackets in a label.
        hcv = addTest({{"name", "Hepatitis C antibody"},
                       {"unit", ""},
                       {"normal", "Non-reactive"},
                       {"price", 900}});
        order = addOrder({{"status", "Sample collected"}, {"discount", 0}, {"paid", 0}});
        first = addItem(order, hb);
        second = addItem(order, hcv, "Non-reactive");
    }
    // Answers the dialog with these values (by item), leaving the others as they were.
    void answerWith(ValueMap values) {
        // The values are captured by copy because the answer is used after this call has returned.
        // It stays in force for later dialogs until it is replaced.
        dialog.answer = [values](const ValueMap& initial) {
            ValueMap out = initial;
            for (const auto& [k, v] : values) out.set(k, v);
            return std::optional<ValueMap>(out);
        };
    }
    RecordPtr hb, hcv, order, first, second;
};

TEST_F(OrderActionsTest, EnterResultsAsksOneBoxPerTestWithUnitAndRange) {
    // An item whose test is missing still gets a box, with the plain label "Test" and no hint, so
    // its result can be edited.
    RecordPtr orphan = addItem(order, nullptr, "x");
    run("Enter results", order);
    ASSERT_EQ(dialog.calls.size(), 1u);
    const auto& call = dialog.calls[0];
    EXPECT_EQ(call.title, "Enter results");
    EXPECT_EQ(call.saveLabel, "Save results");
    ASSERT_EQ(call.fields.size(), 3u);
    // Boxes are keyed by item id, not by test, which keeps them apart even if an order holds the
    // same test twice.
    EXPECT_EQ(call.fields[0].key, first->id);
    EXPECT_EQ(call.fields[0].label, "Haemoglobin (g/dL)");
    EXPECT_EQ(call.fields[0].hint, "12 \u2013 16");
    EXPECT_EQ(call.fields[0].type, FieldType::Text);
    EXPECT_FALSE(call.fields[0].required);
    EXPECT_EQ(call.fields[1].label, "Hepatitis C antibody");
    EXPECT_EQ(call.fields[1].hint, "Non-reactive");
    EXPECT_EQ(call.fields[2].label, "Test");
    EXPECT_EQ(call.fields[2].hint, "");
    // The boxes open with the stored results, so saving without typing keeps them.
    EXPECT_EQ(call.initial,
              (ValueMap{{first->id, ""}, {second->id, "Non-reactive"}, {orphan->id, "x"}}));
}

TEST_F(OrderActionsTest, EnterResultsReportsTheOrderOnlyWhenEveryResultIsIn) {
    // Blanks alone count as no result, so the order is not reported although the second result is
    // in.
    answerWith({{first->id, "  "}});
    run("Enter results", order);
    EXPECT_EQ(textOf(*order, "status"), "Sample collected");

    // The surrounding blanks are removed before storing. With "10.8" in place both items have a
    // result, and the order moves to Reported.
    answerWith({{first->id, " 10.8 "}});
    run("Enter results", order);
    EXPECT_EQ(textOf(*store().getRecord("items", first->id), "result"), "10.8");
    EXPECT_EQ(textOf(*store().getRecord("orders", order->id), "status"), "Reported");
    // Written to disk, not only changed in memory.
    EXPECT_THAT(file("items"), ::testing::HasSubstr("\"result\":\"10.8\""));
    EXPECT_THAT(file("orders"), ::testing::HasSubstr("\"status\":\"Reported\""));
}

TEST_F(OrderActionsTest, EnterResultsKeepsDeliveredAndChangesNothingWhenCancelled) {
    set(order, {{"status", "Delivered"}});
    // This fills the last open result, which would report an order still in the lab. A delivered
    // order must not fall back to Reported.
    answerWith({{first->id, "13"}});
    run("Enter results", order);
    EXPECT_EQ(textOf(*order, "status"), "Delivered");

    // Taken after the first save, so any difference below could come only from the cancelled run.
    std::string items = file("items"), orders = file("orders");
    dialog.answer = [](const ValueMap&) { return std::nullopt; };
    run("Enter results", order);
    EXPECT_EQ(file("items"), items);
    EXPECT_EQ(file("orders"), orders);
    EXPECT_EQ(textOf(*stored(first), "result"), "13");
}

TEST_F(OrderActionsTest, EnterResultsOnAnOrderWithoutTestsIsRefused) {
    RecordPtr empty = addOrder({{"status", "Registered"}});
    std::string orders = file("orders");
    try {
        // The refusal comes before any question: no dialog call is recorded, and the order and its
        // file stay as they were.
        run("Enter results", empty);
        FAIL() << "no refusal";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Add tests to this order first.");
    }
    EXPECT_TRUE(dialog.calls.empty());
    EXPECT_EQ(textOf(*empty, "status"), "Registered");
    EXPECT_EQ(file("orders"), orders);
}

TEST_F(OrderActionsTest, ReceivePaymentOffersTheDueAndAddsWhatWasReceived) {
    ASSERT_TRUE(visible("Receive payment", order));
    answerWith({{"amount", 500.0}});
    run("Receive payment", order);
    const auto& call = dialog.calls.back();
    EXPECT_EQ(call.title, "Receive payment");
    EXPECT_EQ(call.saveLabel, "Save");
    ASSERT_EQ(call.fields.size(), 1u);
    EXPECT_EQ(call.fields[0].key, "amount");
    EXPECT_EQ(call.fields[0].label, "Amount received");
    EXPECT_EQ(call.fields[0].type, FieldType::Money);
    EXPECT_TRUE(call.fields[0].required);
    // The amount offered is the due before this payment, 300 + 900, not the 500 that was typed
    // over it.
    EXPECT_EQ(call.initial, (ValueMap{{"amount", 1200.0}}));
    // The sum is kept as a floating-point number, which shows as "500.0". Taking money leaves the
    // status alone.
    EXPECT_EQ(textOf(*order, "paid"), "500.0");
    EXPECT_EQ(textOf(*order, "status"), "Sample collected");

    // Overpaying is allowed and leaves nothing due; the button then goes.
    answerWith({{"amount", 1000.0}});
    run("Receive payment", order);
    // 1,200 less the 500 already received leaves 700 to offer. Receiving 1,000 then brings the
    // paid sum to 1,500, and the due stops at 0 instead of -300.
    EXPECT_EQ(dialog.calls.back().initial, (ValueMap{{"amount", 700.0}}));
    EXPECT_DOUBLE_EQ(numberOf(*order, "paid"), 1500);
    EXPECT_EQ(statText("orders", "Due", *order), "Rs 0");
    EXPECT_FALSE(visible("Receive payment", order));
}

// The desktop asks, then applies when the user answers; whatever happened in between counts.
TEST_F(OrderActionsTest, AnAnswerGivenLaterBuildsOnTheOrderAsItIsThen) {
    const RecordAction& pay = action("Receive payment");
    ASSERT_TRUE(pay.ask(*order, app).has_value());
    // Stores a payment of 400 between question and answer. `order` itself is not re-pointed and
    // still shows nothing paid.
    auto paidMeanwhile = editableCopy(*stored(order));
    paidMeanwhile->values.set("paid", Value(400.0));
    app.putRecords({paidMeanwhile});
    // apply receives the outdated order, yet must add to the stored one: 400 + 300 is 700.
    // Building on the order passed in would give 300 and lose the first payment.
    RecordPtr after = pay.apply(app, *order, {{"amount", 300.0}});
    EXPECT_DOUBLE_EQ(numberOf(*after, "paid"), 700) << "both payments count";

    // A test added while the results dialog was open keeps its own (empty) result, so the
    // order is not reported yet.
    const RecordAction& results = action("Enter results");
    std::optional<ValuesRequest> asked = results.ask(*order, app);
    ASSERT_EQ(asked->fields.size(), 2u);
    RecordPtr third = addItem(order, hb);
    // The answer covers the first item only. The second keeps its stored result, and the third,
    // added after the question, is still empty and holds the status back.
    after = results.apply(app, *order, {{first->id, Value("13.1")}});
    EXPECT_EQ(textOf(*stored(first), "result"), "13.1");
    EXPECT_EQ(textOf(*stored(third), "result"), "");
    EXPECT_EQ(textOf(*after, "status"), "Sample collected");
}

TEST_F(OrderActionsTest, AnAnswerForAnOrderDeletedMeanwhileIsRefusedAndChangesNothing) {
    // The pointer keeps the deleted record readable, so it can be passed to apply as a late answer
    // would.
    const RecordPtr started = order;
    app.deleteRecord(*order);
    // Read after the deletion, so the comparison at the end covers just what the actions might
    // write.
    const std::string orders = file("orders"), items = file("items");
    for (const RecordAction& a : table("orders").actions) {
        SCOPED_TRACE(a.label);
        try {
            // One set of values serves all three actions: the amount for the payment and the item
            // id for the results. Each action must refuse with the same message.
            a.apply(app, *started, {{"amount", 100.0}, {first->id, Value("12")}});
            ADD_FAILURE() << "no refusal";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "This order was deleted meanwhile.");
        }
    }
    EXPECT_EQ(file("orders"), orders);
    EXPECT_EQ(file("items"), items);
}

TEST_F(OrderActionsTest, ReceivePaymentRefusesANegativeAmountAndIgnoresACancel) {
    std::string orders = file("orders");
    dialog.answer = [](const ValueMap&) { return std::nullopt; };
    run("Receive payment", order);
    // Nothing has been paid yet, so taking 300 back would put the paid sum below zero.
    answerWith({{"amount", -300.0}});
    EXPECT_THROW(run("Receive payment", order), UserError);
    // Still the whole number 0 from the fixture; a stored payment would read like "500.0".
    EXPECT_EQ(textOf(*order, "paid"), "0");
    EXPECT_EQ(file("orders"), orders);
}

TEST_F(OrderActionsTest, ReceivePaymentTakesARefundDownToNothingPaid) {
    answerWith({{"amount", 500.0}});
    run("Receive payment", order);
    // The steps build on each other, starting from 500 paid. Taking back 200 leaves 300; 300.01 is
    // one cent too much and changes nothing; exactly 300 is accepted and reaches 0; after that
    // even 0.01 is refused.
    struct Step {
        double amount;
        bool accepted;
        double paidAfter;
    } steps[] = {{-200.0, true, 300}, {-300.01, false, 300}, {-300.0, true, 0}, {-0.01, false, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.amount);
        answerWith({{"amount", s.amount}});
        if (s.accepted)
            run("Receive payment", order);
        else
            EXPECT_THROW(run("Receive payment", order), UserError);
        EXPECT_DOUBLE_EQ(numberOf(*order, "paid"), s.paidAfter);
    }
}

TEST_F(OrderActionsTest, ReceivePaymentIsHiddenWhenTheDiscountCoversTheBill) {
    set(order, {{"discount", 5000}});
    // A discount of 5,000 against a bill of 1,200 leaves nothing due, so there is no payment to
    // offer.
    EXPECT_FALSE(visible("Receive payment", order));
}

TEST_F(OrderActionsTest, MarkDeliveredIsOfferedForReportedOrdersOnly) {
    for (const char* status : {"Registered", "Sample collected", "In progress", "Delivered"}) {
        set(order, {{"status", status}});
        EXPECT_FALSE(visible("Mark delivered", order)) << status;
    }
    set(order, {{"status", "Reported"}});
    EXPECT_TRUE(visible("Mark delivered", order));
    // Results can still be corrected after the order has been reported.
    EXPECT_TRUE(visible("Enter results", order));
    run("Mark delivered", order);
    EXPECT_EQ(textOf(*order, "status"), "Delivered");
    // Delivery needs no input, so the action runs without opening the dialog, and its button goes
    // once the status has changed.
    EXPECT_TRUE(dialog.calls.empty());
    EXPECT_FALSE(visible("Mark delivered", order));
    EXPECT_THAT(file("orders"), ::testing::HasSubstr("\"status\":\"Delivered\""));
}

TEST_F(LabTest, OrdersOfferTheThreeActionsInButtonOrder) {
    std::vector<std::string> labels;
    // The order of the actions in the definition is the order of the buttons, so moving an entry
    // there changes what users see. This needs no stored order and uses LabTest directly.
    for (const RecordAction& a : table("orders").actions) labels.push_back(a.label);
    EXPECT_THAT(labels, ElementsAre("Enter results", "Receive payment", "Mark delivered"));
}

}  // namespace
}  // namespace medora::testing
