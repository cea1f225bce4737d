#pragma once
// Web addresses go to the desktop's default application through QDesktopServices.

#include "platform/url_opener.h"

namespace medora {

class QtUrlOpener : public UrlOpener {
public:
    bool openUrl(const std::string& url) override;
};

}  // namespace medora
