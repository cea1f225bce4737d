/*
 * Passes an address to the desktop only if it parses strictly and has a scheme; "www/page" gives
 * false.
 */
#include "platform/qt/qt_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace medora {

bool QtUrlOpener::openUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(parsed);
}

}  // namespace medora
