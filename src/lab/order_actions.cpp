#include "lab/order_actions.h"

#include <cmath>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "lab/order_figures.h"

namespace medora {

namespace {

RecordPtr enterResults(ActionContext& ctx) {
    const RecordStore& store = ctx.controller.store();
    const Record& order = *ctx.record;
    RecordRange items = orderItems(store, order);
    if (items.empty()) throw UserError(translate("Add tests to this order first."));

    std::vector<FieldDef> fields;
    ValueMap initial;
    for (const RecordPtr& item : items) {
        RecordPtr test = itemTest(store, *item);
        std::string label = test ? textOf(*test, "name") : "Test";
        if (test) {
            std::string unit = textOf(*test, "unit");
            if (!unit.empty()) label += " (" + unit + ")";
        }
        fields.push_back(FieldDef{.key = item->id,
                                  .label = std::move(label),
                                  .type = FieldType::Text,
                                  .hint = normalRangeText(test.get())});
        initial.set(item->id, Value(textOf(*item, "result")));
    }
    std::optional<ValueMap> entered =
        ctx.dialogs.showValuesDialog("Enter results", fields, "Save results", initial);
    if (!entered) return nullptr;

    bool allIn = true;
    std::vector<RecordPtr> changed;
    for (const RecordPtr& item : items) {
        RecordPtr now = item;
        // A dialog that leaves a box out keeps that result as it was.
        if (const Value* v = entered->find(item->id)) {
            auto edited = editableCopy(*item);
            edited->values.set("result", Value(trim(v->toText())));
            now = edited;
            changed.push_back(now);
        }
        if (trimView(textOf(*now, "result")).empty()) allIn = false;
    }
    auto updated = editableCopy(order);
    if (allIn && isPendingStatus(textOf(order, "status")))
        updated->values.set("status", Value(kStatusReported));
    changed.push_back(updated);
    ctx.controller.putRecords(std::move(changed));
    return updated;
}

constexpr const char* kRefundTooLarge =
    translatable("A refund can be at most what was paid so far ({paid}).");

RecordPtr receivePayment(ActionContext& ctx) {
    const RecordStore& store = ctx.controller.store();
    const Record& order = *ctx.record;
    std::vector<FieldDef> fields{FieldDef{
        .key = "amount", .label = "Amount received", .type = FieldType::Money, .required = true}};
    ValueMap initial{{"amount", Value(orderFigures(store, order).due)}};
    std::optional<ValueMap> entered =
        ctx.dialogs.showValuesDialog("Receive payment", fields, "Save", initial);
    if (!entered) return nullptr;
    double amount = numberOfValue(entered->get("amount"));
    // A negative amount is a refund or a correction; only a paid total below 0 is refused.
    const double before = numberOf(order, "paid");
    const double paid = before + amount;
    if (!std::isfinite(amount) || (paid < 0 && before <= 0))
        throw UserError(translate("The amount received must be 0 or more."));
    if (paid < 0)
        throw UserError(translate(kRefundTooLarge,
                                  {{"paid", formatMoney(ctx.controller.moneyFormat(), before)}}));
    auto updated = editableCopy(order);
    updated->values.set("paid", Value(paid));
    ctx.controller.putRecords({updated});
    return updated;
}

RecordPtr markDelivered(ActionContext& ctx) {
    auto updated = editableCopy(*ctx.record);
    updated->values.set("status", Value(kStatusDelivered));
    ctx.controller.putRecords({updated});
    return updated;
}

}  // namespace

std::vector<RecordAction> orderActions() {
    std::vector<RecordAction> actions;
    actions.push_back({.label = "Enter results", .icon = "note-pen", .run = enterResults});
    actions.push_back({.label = "Receive payment",
                       .icon = "banknotes-outline",
                       .run = receivePayment,
                       .isVisible = [](const Record& order, const RecordStore& store) {
                           return orderFigures(store, order).due > 0;
                       }});
    actions.push_back({.label = "Mark delivered",
                       .icon = "double-tick",
                       .run = markDelivered,
                       .isVisible = [](const Record& order, const RecordStore&) {
                           return textOf(order, "status") == kStatusReported;
                       }});
    return actions;
}

}  // namespace medora
