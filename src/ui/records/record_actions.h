#pragma once
// A record action as the window runs it, without waiting anywhere: the action's `ask` on the
// record as it is now, the values dialog over the window, and the action's `apply` once the
// user saves (which reads the record again, so a change made meanwhile counts). A UserError
// of `ask` or of an action without a dialog becomes a message; one of `apply` keeps the dialog
// open with its sentence.
//
//   startRecordAction(context, table.actions[1], order, [](RecordPtr paid) { ... });

#include <functional>

#include "model/definition.h"

namespace medora::ui {

class AppContext;

void startRecordAction(AppContext& context, const RecordAction& action, RecordPtr record,
                       std::function<void(RecordPtr)> done = {});

}  // namespace medora::ui
