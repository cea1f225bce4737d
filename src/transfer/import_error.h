#pragma once
// The failure that stops an import: one English sentence shown to the user exactly as it is.
// It is a UserError, so every place that shows user errors (the CLI, the message bar) shows it.

#include "base/errors.h"

namespace medora {

class ImportError : public UserError {
public:
    explicit ImportError(const std::string& message) : UserError(message) {}
};

}  // namespace medora
