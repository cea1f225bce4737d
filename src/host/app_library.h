#pragma once
// Where the host finds the application library, relative to its own folder, and the record of
// its size and SHA-256 that the build writes beside it ("<bytes> <hex digest>").

#include <QString>

namespace medora {

inline QString appLibraryPath() {
#if defined(_WIN32)
    return QStringLiteral("data/medora-app.dll");
#else
    return QStringLiteral("data/libmedora-app.so");
#endif
}

inline QString appLibraryDigestPath(const QString& libraryPath) {
    return libraryPath + QStringLiteral(".sha256");
}

}  // namespace medora
