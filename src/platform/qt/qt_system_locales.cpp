/*
 * Copies Qt's list of the system's interface languages, in Qt's order, into plain UTF-8 strings.
 */
#include "platform/qt/qt_system_locales.h"

#include <QLocale>

namespace medora {

std::vector<std::string> QtSystemLocales::preferredLocales() const {
    std::vector<std::string> out;
    for (const QString& name : QLocale::system().uiLanguages()) out.push_back(name.toStdString());
    return out;
}

}  // namespace medora
