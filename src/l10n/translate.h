#pragma once
// The one lookup every interface text passes through: the key is the English text itself.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace medora {

// Placeholder name (without braces) → value, filled in this order.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

std::string translate(std::string_view text, const Placeholders& values = {});

// Replaces every "{name}" with its value; no lookup.
std::string fillPlaceholders(std::string text, const Placeholders& values);

}  // namespace medora
