#pragma once
// A sync failure the user must see: one English sentence, translated where it is shown.

#include "base/errors.h"

namespace medora {

class SyncError : public UserError {
public:
    using UserError::UserError;
};

}  // namespace medora
