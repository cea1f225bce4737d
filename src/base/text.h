#pragma once
// Small text helpers shared by every layer: trimming, ASCII case, strict decimal reading.

#include <optional>
#include <string>
#include <string_view>

namespace medora {

// Strict decimal floating-point reading of the whole text (optional sign, digits with optional
// point and fraction, optional exponent; surrounding white space allowed).
std::optional<double> parseDecimal(std::string_view text);

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace medora
