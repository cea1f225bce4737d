#pragma once
// The user's preferred interface languages as the desktop reports them to Qt.

#include "platform/system_locales.h"

namespace medora {

class QtSystemLocales : public SystemLocales {
public:
    std::vector<std::string> preferredLocales() const override;
};

}  // namespace medora
