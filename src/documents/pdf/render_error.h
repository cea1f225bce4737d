#pragma once
// A document that could not be rendered. The sentence the user sees is fixed and translatable;
// the reason after it says what went wrong, in English.

#include <string>

#include "base/errors.h"
#include "l10n/translate.h"

namespace medora {

class DocumentRenderError : public UserError {
public:
    static constexpr const char* kSentence = translatable("Could not print this document.");

    explicit DocumentRenderError(const std::string& reason)
        : UserError(std::string(kSentence) + " " + reason), reason_(reason) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

}  // namespace medora
