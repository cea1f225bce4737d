#pragma once
// Collects the English texts the program hands to the translation lookup, for the check of
// the translation files.

#include <set>
#include <string>
#include <string_view>

#include "model/definition.h"

namespace medora::testing {

// String literals (adjacent literals joined) that are the whole first argument of translate(),
// translatable(), UserError(), SyncError() or ImportError() in one C++ source text. Comments are
// skipped.
std::set<std::string> textsAtCallSites(std::string_view source);

// The same over every .h and .cpp file below a folder.
std::set<std::string> textsInSourceTree(const std::string& folder);

// The lines of a list of texts: blank lines and lines starting with "#" are left out.
std::set<std::string> textsInList(const std::string& path);

// The names of the {placeholders} in a text.
std::set<std::string> placeholdersOf(std::string_view text);

}  // namespace medora::testing
