#pragma once
// The three font files every printed document uses: Public Sans Regular and Bold, with Noto
// Naskh Arabic as the only fallback so that Arabic-script names print. They are registered
// with Qt once per process; until that succeeds, documents print in the system's default
// family and the next document tries the files again.

#include <QFont>
#include <QString>
#include <QStringList>
#include <mutex>

namespace medora {

// Where fonts/ is looked for: $MEDORA_ASSETS_DIR when set, else the first of the install
// layout's assets folders beside the executable. Tests and benchmarks in a build tree set the
// variable to the source folder.
QString documentAssetsDirectory();

struct DocumentFonts {
    QStringList families;  // the base family first, then the fallback for Arabic script
    bool fromAssets = false;

    QFont font(double points, bool bold) const;
};

// Thread-safe: renders on worker threads share one cache.
class DocumentFontCache {
public:
    DocumentFonts fonts();

private:
    std::mutex mutex_;
    QStringList families_;  // empty until the files loaded
};

// The process-wide cache.
DocumentFontCache& documentFontCache();

}  // namespace medora
