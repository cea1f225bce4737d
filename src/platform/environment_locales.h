#pragma once
// SystemLocales from the POSIX locale variables, as gettext reads them on Linux: the
// colon-separated LANGUAGE list, then the messages locale (LC_ALL, else LC_MESSAGES, else LANG).
// The neutral locales "C" and "POSIX" name no language and are left out.

#include <functional>
#include <optional>
#include <string>

#include "platform/system_locales.h"

namespace medora {

class EnvironmentLocales : public SystemLocales {
public:
    using Lookup = std::function<std::optional<std::string>(const char* name)>;
    // The process environment by default; tests pass their own variables.
    explicit EnvironmentLocales(Lookup lookup = {});
    std::vector<std::string> preferredLocales() const override;

private:
    Lookup lookup_;
};

}  // namespace medora
