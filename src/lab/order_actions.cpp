/*
 * Builds the three actions offered on an order and holds the code behind them. Each action has an
 * apply step that changes the store, and two of them first have an ask step that only reads and
 * describes a dialog. Because the order may change while a dialog is open, the apply steps take
 * just its table and id from the record they started with, then fetch it afresh inside app.change.
 * They edit a copy, put that back and return the order as read from the store afterwards.
 */
#include "lab/order_actions.h"

#include <cmath>
#include <map>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "lab/order_figures.h"

namespace medora {

namespace {

constexpr const char* kOrderGone = translatable("This order was deleted meanwhile.");

// The order as stored now, for the change an answered dialog makes.
RecordPtr currentOrder(const RecordStore& store, const Record& started) {
    // The started record only identifies the order here. Its values may be stale, so working from
    // them would undo whatever was saved while the dialog was open.
    RecordPtr now = store.getRecord(started.table, started.id);
    if (!now) throw UserError(translate(kOrderGone));
    return now;
}

std::optional<ValuesRequest> askResults(const Record& order, const AppController& app) {
    const RecordStore& store = app.store();
    RecordRange items = orderItems(store, order);
    // Thrown before any dialog is built, since an order without items would give a form with no
    // boxes.
    if (items.empty()) throw UserError(translate("Add tests to this order first."));

    ValuesRequest request{.title = "Enter results", .saveLabel = "Save results"};
    // Holds only items whose test still exists. The map is moved into markOf below, which keeps
    // the tests for as long as the dialog asks for marks.
    std::map<std::string, RecordPtr> tests;  // by item id
    for (const RecordPtr& item : items) {
        RecordPtr test = itemTest(store, *item);
        std::string label = test ? textOf(*test, "name") : "Test";
        if (test) {
            std::string unit = textOf(*test, "unit");
            if (!unit.empty()) label += " (" + unit + ")";
        }
        // The item id is the field key, so two items for the same test get separate boxes, and
        // applyResults can match each answer to its item.
        request.fields.push_back(FieldDef{.key = item->id,
                                          .label = std::move(label),
                                          .type = FieldType::Text,
                                          .hint = normalRangeText(test.get())});
        request.initialValues.set(item->id, Value(textOf(*item, "result")));
        if (test) tests.emplace(item->id, test);
    }
    // The flag the saved result will carry, shown while it is typed.
    request.markOf = [tests = std::move(tests)](const std::string& key, const std::string& typed) {
        std::optional<StatusBadge> mark;
        auto it = tests.find(key);
        if (it == tests.end()) return mark;
        // A throwaway item holding just "result" is enough, because resultFlag reads nothing else
        // from the item. The mark thus follows the same rule as the saved flag: with limits 12 and
        // 16, typing 10.8 shows Low and 16 shows nothing.
        Record typedItem;
        typedItem.values.set("result", Value(typed));
        const std::string flag = resultFlag(typedItem, it->second.get());
        if (flag == "H") mark = StatusBadge{"High", Tone::Red};
        if (flag == "L") mark = StatusBadge{"Low", Tone::Blue};
        return mark;
    };
    return request;
}

RecordPtr applyResults(AppController& app, const Record& started, const ValueMap& entered) {
    RecordPtr updated;
    app.change([&](RecordStore& store) {
        RecordPtr order = currentOrder(store, started);
        // Stays true only while each item seen has a non-blank result, whether it was typed now or
        // stored earlier.
        bool allIn = true;
        // Items as they are now: one added meanwhile keeps its result, one removed is skipped.
        for (const RecordPtr& item : orderItems(store, *order).toVector()) {
            // Points at the stored item, or at its edited copy once an answer is applied, so the
            // blank check below sees the new text.
            RecordPtr now = item;
            // A dialog that leaves a box out keeps that result as it was.
            if (const Value* v = entered.find(item->id)) {
                auto edited = editableCopy(*item);
                edited->values.set("result", Value(trim(v->toText())));
                now = edited;
                store.putRecord(now);
            }
            if (trimView(textOf(*now, "result")).empty()) allIn = false;
        }
        auto edited = editableCopy(*order);
        // The status only moves forward here. A delivered order stays delivered when a result is
        // corrected, and blanking a result does not take a reported order back.
        if (allIn && isPendingStatus(textOf(*order, "status")))
            edited->values.set("status", Value(kStatusReported));
        updated = edited;
        store.putRecord(updated);
    });
    return app.store().getRecord(started.table, started.id);
}

constexpr const char* kRefundTooLarge =
    translatable("A refund can be at most what was paid so far ({paid}).");

std::optional<ValuesRequest> askPayment(const Record& order, const AppController& app) {
    // Offers the whole amount due as the starting value. The user may overwrite it, and
    // applyPayment adds whatever is entered to the sum already paid.
    return ValuesRequest{
        .title = "Receive payment",
        .fields = {FieldDef{.key = "amount",
                            .label = "Amount received",
                            .type = FieldType::Money,
                            .required = true}},
        .saveLabel = "Save",
        .initialValues = {{"amount", Value(orderFigures(app.store(), order).due)}}};
}

RecordPtr applyPayment(AppController& app, const Record& started, const ValueMap& entered) {
    const double amount = numberOfValue(entered.get("amount"));
    const MoneyFormat money = app.moneyFormat();
    app.change([&](RecordStore& store) {
        RecordPtr order = currentOrder(store, started);
        // Added to what is paid now: a payment taken while the dialog was open counts too.
        // A negative amount is a refund or a correction; only a paid total below 0 is refused.
        const double before = numberOf(*order, "paid");
        const double paid = before + amount;
        // Rejects infinities and NaN first, as a NaN would slip through the comparisons. With
        // nothing paid before, there is nothing to refund, so -50 gets this message.
        if (!std::isfinite(amount) || (paid < 0 && before <= 0))
            throw UserError(translate("The amount received must be 0 or more."));
        // Something was paid, but less than the refund asked for: 300 paid and -500 entered gives
        // -200, and the message names 300 as the most that can go back. A refund of exactly 300
        // leaves 0 and passes.
        if (paid < 0)
            throw UserError(translate(kRefundTooLarge, {{"paid", formatMoney(money, before)}}));
        auto edited = editableCopy(*order);
        edited->values.set("paid", Value(paid));
        store.putRecord(std::move(edited));
    });
    return app.store().getRecord(started.table, started.id);
}

RecordPtr applyDelivered(AppController& app, const Record& started, const ValueMap&) {
    app.change([&](RecordStore& store) {
        auto edited = editableCopy(*currentOrder(store, started));
        edited->values.set("status", Value(kStatusDelivered));
        store.putRecord(std::move(edited));
    });
    return app.store().getRecord(started.table, started.id);
}

}  // namespace

std::vector<RecordAction> orderActions() {
    std::vector<RecordAction> actions;
    // An action's ask result becomes the dialog, and the answers reach apply as a map keyed by the
    // field keys.
    actions.push_back(
        {.label = "Enter results", .icon = "note-pen", .ask = askResults, .apply = applyResults});
    actions.push_back({.label = "Receive payment",
                       .icon = "banknotes-outline",
                       .ask = askPayment,
                       .apply = applyPayment,
                       .isVisible = [](const Record& order, const RecordStore& store) {
                           // The due figure is never below 0, so a fully paid or overpaid order
                           // hides this button.
                           return orderFigures(store, order).due > 0;
                       }});
    // Has no ask step, so applyDelivered ignores the values it is handed.
    actions.push_back({.label = "Mark delivered",
                       .icon = "double-tick",
                       .apply = applyDelivered,
                       .isVisible = [](const Record& order, const RecordStore&) {
                           return textOf(order, "status") == kStatusReported;
                       }});
    return actions;
}

}  // namespace medora
