/*
 * Builds the user's language preferences from environment variables read through a replaceable
 * lookup. Entries of LANGUAGE come first, in their order, followed by at most one locale from the
 * other variables. Duplicates are kept, and the result may be empty.
 */
#include "platform/environment_locales.h"

#include "platform/environment.h"

namespace medora {

namespace {

bool namesNoLanguage(const std::string& locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

}  // namespace

EnvironmentLocales::EnvironmentLocales(Lookup lookup) : lookup_(std::move(lookup)) {
    if (!lookup_) lookup_ = [](const char* name) { return environmentVariable(name); };
}

std::vector<std::string> EnvironmentLocales::preferredLocales() const {
    auto variable = [&](const char* name) { return lookup_(name).value_or(std::string()); };
    std::vector<std::string> out;
    const std::string list = variable("LANGUAGE");
    // With "de:fr" start goes 0, 3, 6 and stops. An empty list gets one pass, whose empty entry is
    // dropped.
    for (size_t start = 0; start <= list.size();) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string entry = list.substr(start, colon - start);
        if (!namesNoLanguage(entry)) out.push_back(std::move(entry));
        start = colon + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = variable(name);
        // An empty variable counts as unset, so the next one is tried.
        if (value.empty()) continue;
        // The first one set decides, as in the C library; a neutral one means no language.
        if (!namesNoLanguage(value)) out.push_back(std::move(value));
        break;
    }
    return out;
}

}  // namespace medora
