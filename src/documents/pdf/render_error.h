#pragma once
// A document that could not be rendered, with the reason in English. The printing road puts
// the sentence for the user in front of it ("Could not print this document.").

#include <stdexcept>
#include <string>

namespace medora {

class DocumentRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace medora
