#pragma once
// The user's preferred interface locales as the operating system lists them, most preferred
// first: "de_CH.UTF-8", "fr", "pt-BR", "zh-Hans-CN". The language choice on first start reads
// them (see systemLanguage).

#include <string>
#include <vector>

namespace medora {

class SystemLocales {
public:
    virtual ~SystemLocales() = default;
    // Empty when the list cannot be read; may also throw.
    virtual std::vector<std::string> preferredLocales() const = 0;
};

}  // namespace medora
