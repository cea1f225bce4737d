#pragma once
// Failures the user must see carry one English sentence; the screen or the CLI that started
// the operation translates and shows it. A refused operation changes no stored data.

#include <stdexcept>
#include <string>

namespace medora {

class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string& sentence) : std::runtime_error(sentence) {}
};

// A programming error or broken invariant: a bad file name, an unknown table key.
class InvalidArgument : public std::invalid_argument {
public:
    InvalidArgument(const std::string& argument, const std::string& what)
        : std::invalid_argument("Invalid argument (" + argument + "): " + what),
          argument_(argument) {}
    const std::string& argument() const { return argument_; }

private:
    std::string argument_;
};

// A data file that could not be written (disk full, no permission, "document too large").
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace medora
