#include "documents/pdf/document_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <vector>

#include "platform/install_layout.h"

namespace medora {

QString documentAssetsDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("MEDORA_ASSETS_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const char* candidate : install_layout::kAssetsFolders)
        if (QFileInfo(exeDir + "/" + candidate).isDir())
            return QDir::cleanPath(exeDir + "/" + candidate);
    return exeDir + "/assets";
}

QFont DocumentFonts::font(double points, bool bold) const {
    QFont font;
    if (!families.isEmpty()) font.setFamilies(families);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Outline metrics at every size: the layout and the PDF must agree on each advance.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

DocumentFonts DocumentFontCache::fonts() {
    std::lock_guard lock(mutex_);
    if (families_.isEmpty()) {
        const QString dir = documentAssetsDirectory() + "/fonts/";
        std::vector<int> ids;
        QStringList loaded;
        for (const char* file :
             {"NotoNaskhArabic-Regular.ttf", "PublicSans-Regular.ttf", "PublicSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(dir + file);
            const QStringList families =
                id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty()) {
                for (int added : ids) QFontDatabase::removeApplicationFont(added);
                return DocumentFonts{};
            }
            ids.push_back(id);
            loaded.push_back(families.front());
        }
        families_ = {loaded[1], loaded[0]};
    }
    return DocumentFonts{families_, true};
}

DocumentFontCache& documentFontCache() {
    static DocumentFontCache cache;
    return cache;
}

}  // namespace medora
