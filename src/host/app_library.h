#pragma once
// Where the host finds the application library, relative to its own folder.

#include <QString>

namespace medora {

inline QString appLibraryPath() {
#if defined(_WIN32)
    return QStringLiteral("data/medora-app.dll");
#else
    return QStringLiteral("data/libmedora-app.so");
#endif
}

}  // namespace medora
