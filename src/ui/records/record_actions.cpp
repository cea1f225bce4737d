/*
 * Applies an action at once when it has nothing to ask, with empty values, or else from the values
 * dialog's callback. `done` runs only after apply has returned, so a failed action does not reach
 * it.
 */
#include "ui/records/record_actions.h"

#include "app/app_controller.h"
#include "base/errors.h"
#include "store/record.h"
#include "ui/common/app_context.h"

namespace medora::ui {

void startRecordAction(AppContext& context, const RecordAction& action, RecordPtr record,
                       std::function<void(RecordPtr)> done) {
    std::optional<ValuesRequest> request;
    try {
        if (action.ask) request = action.ask(*record, context.controller());
        if (!request) {
            RecordPtr after = action.apply(context.controller(), *record, {});
            if (done) done(after);
            return;
        }
    } catch (const UserError& e) {
        context.navigation().showMessage(e.what());
        return;
    }
    // The callback outlives this call: it shares ownership of the record, but the controller and
    // the action are only referred to and must stay alive until the dialog is finished.
    AppController* app = &context.controller();
    context.values().ask(*request, [app, &action, record, done](const ValueMap& entered) {
        RecordPtr after = action.apply(*app, *record, entered);
        if (done) done(after);
    });
}

}  // namespace medora::ui
