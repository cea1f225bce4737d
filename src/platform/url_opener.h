#pragma once
// Hands a web address to the default external application (a browser, a chat app).

#include <string>

namespace medora {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no application took it.
    virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace medora
