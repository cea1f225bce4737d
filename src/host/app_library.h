#pragma once
// Where the host finds the application library and its assets: the first of the layout's places
// that holds one, else the first place (named in the message when it cannot be loaded). Beside
// the library lies the record of its size and SHA-256 that the build writes
// ("<bytes> <hex digest>").

#include <QFileInfo>
#include <QString>

#include "platform/install_layout.h"

namespace medora {

inline QString appLibraryPath(const QString& programFolder) {
    for (const char* candidate : install_layout::kAppLibraries) {
        const QString path = programFolder + "/" + candidate;
        if (QFileInfo::exists(path)) return path;
    }
    return programFolder + "/" + install_layout::kAppLibraries.front();
}

// The first of the layout's assets folders that exists, else the first one.
inline QString assetsFolder(const QString& programFolder) {
    for (const char* candidate : install_layout::kAssetsFolders) {
        const QString path = programFolder + "/" + candidate;
        if (QFileInfo(path).isDir()) return path;
    }
    return programFolder + "/" + install_layout::kAssetsFolders.front();
}

inline QString appLibraryDigestPath(const QString& libraryPath) {
    return libraryPath + QStringLiteral(".sha256");
}

}  // namespace medora
