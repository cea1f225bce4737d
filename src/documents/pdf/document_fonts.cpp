/*
 * Registers the font files with Qt and hands out family lists ordered for a language. The first
 * successful call to the cache loads the shipped files and whatever CJK files the system has;
 * later calls only reorder the remembered names, all under one mutex. DocumentFonts then turns
 * such a list into a QFont, and cjkFamilyFor picks from it the family that suits a paragraph's
 * script. The Qt application object must exist before fonts are asked for.
 */
#include "documents/pdf/document_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <algorithm>

#include "platform/install_layout.h"

namespace medora {

namespace {

// The shipped files; their families fall back in this order (the regular file of each names
// it).
constexpr const char* kShippedFiles[] = {
    "PublicSans-Regular.ttf",         "PublicSans-Bold.ttf",
    "NotoSans-Regular.ttf",           "NotoSans-Bold.ttf",
    "NotoNaskhArabic-Regular.ttf",    "NotoNaskhArabic-Bold.ttf",
    "NotoSansDevanagari-Regular.ttf", "NotoSansDevanagari-Bold.ttf",
    "NotoSansBengali-Regular.ttf",    "NotoSansBengali-Bold.ttf",
};

// The CJK families taken from the system files, each with the language whose forms it draws,
// in the order they fall back when the language is none of the three.
const std::pair<const char*, const char*> kCjkFamilies[] = {
    {"Noto Sans CJK SC", "zh"}, {"Noto Sans CJK JP", "ja"}, {"Noto Sans CJK KR", "ko"},
    {"Noto Sans CJK TC", ""},   {"Microsoft YaHei", "zh"},  {"Yu Gothic", "ja"},
    {"Malgun Gothic", "ko"},
};

}  // namespace

QString documentAssetsDirectory() {
    // A variable that is set but empty counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("MEDORA_ASSETS_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const char* candidate : install_layout::kAssetsFolders)
        if (QFileInfo(exeDir + "/" + candidate).isDir())
            return QDir::cleanPath(exeDir + "/" + candidate);
    // Returned without checking that it exists; if it does not, the fonts fail to load and the
    // cache answers with an empty family list.
    return exeDir + "/assets";
}

std::vector<QString> systemCjkFontFiles() {
#ifdef Q_OS_WIN
    const QString fonts = qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows")) + "/Fonts/";
    return {fonts + "msyh.ttc",    fonts + "msyhbd.ttc", fonts + "YuGothR.ttc",
            fonts + "YuGothB.ttc", fonts + "malgun.ttf", fonts + "malgunbd.ttf"};
#else
    const QString noto = QStringLiteral("/usr/share/fonts/opentype/noto/");
    return {noto + "NotoSansCJK-Regular.ttc", noto + "NotoSansCJK-Bold.ttc"};
#endif
}

QFont DocumentFonts::font(double points, bool bold) const {
    QFont font;
    // With no families the QFont keeps Qt's default one, which is how documents print when the
    // shipped files did not load.
    if (!families.isEmpty()) font.setFamilies(families);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Outline metrics at every size: the layout and the PDF must agree on each advance.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

DocumentFonts DocumentFontCache::fonts(std::string_view language) {
    // Held through loading as well, so a second thread waits for the finished lists instead of
    // registering the files again.
    std::lock_guard lock(mutex_);
    // An empty shipped_ doubles as the "not loaded yet" mark. It is filled only after each shipped
    // file has loaded, so a failed attempt is repeated by the next call.
    if (shipped_.isEmpty()) {
        const QString dir = documentAssetsDirectory() + "/fonts/";
        std::vector<int> ids;
        QStringList loaded;
        for (const char* file : kShippedFiles) {
            const int id = QFontDatabase::addApplicationFont(dir + file);
            const QStringList families =
                id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty()) {
                // Takes back the files that loaded before the failing one, so that repeated
                // attempts do not register them over and over.
                for (int added : ids) QFontDatabase::removeApplicationFont(added);
                return DocumentFonts{};
            }
            ids.push_back(id);
            // A bold file reporting the family its regular file already named adds nothing, so the
            // order is that of first appearance.
            if (!loaded.contains(families.front())) loaded.push_back(families.front());
        }
        shipped_ = loaded;
        // The system's CJK files once, with the shipped ones: a missing one is looked for again
        // only by the next run.
        QStringList found;
        for (const QString& file : systemCjkFontFiles()) {
            if (!QFileInfo::exists(file)) continue;
            const int id = QFontDatabase::addApplicationFont(file);
            if (id >= 0) found += QFontDatabase::applicationFontFamilies(id);
        }
        // Walking the table instead of `found` gives the fallback order of the table, and drops
        // other families that a font collection brings along.
        for (const auto& [family, forLanguage] : kCjkFamilies)
            if (found.contains(QLatin1String(family))) cjk_.emplace_back(family, forLanguage);
    }
    DocumentFonts fonts{shipped_, true, !cjk_.empty()};
    // A copy, because the cached order is shared by all languages and must stay that of the table.
    auto cjk = cjk_;
    // Stable, so the rest keep their order: with the four Noto families found, "ko" gives KR, SC,
    // JP, TC, while "en" matches none and leaves SC first.
    std::stable_partition(cjk.begin(), cjk.end(),
                          [&](const auto& face) { return face.second == language; });
    for (const auto& [family, forLanguage] : cjk) fonts.families.push_back(family);
    return fonts;
}

bool isCjkCharacter(char32_t c) {
    // None of the scripts below has characters before U+1100, where Hangul Jamo begins, so Latin
    // text leaves without a script lookup.
    if (c < 0x1100) return false;
    // Punctuation such as U+3002 belongs to the Common script, so the switch would miss it; these
    // two blocks are accepted by range.
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            return true;
        default:
            return false;
    }
}

QString cjkFamilyFor(const QString& paragraph, const QStringList& families) {
    bool kana = false, hangul = false;
    for (char32_t c : QStringView(paragraph).toUcs4()) {
        const QChar::Script script = QChar::script(c);
        kana = kana || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
        hangul = hangul || script == QChar::Script_Hangul;
    }
    // Kana outranks Hangul when a paragraph has both. Han alone decides nothing, as the three
    // languages share it, and leaves this null.
    const char* wanted = kana ? "ja" : hangul ? "ko" : nullptr;
    QString first;
    // With SC before JP in the list, a paragraph with kana returns JP and one with only Han
    // returns SC. Kana without any Japanese family in the list also falls back to SC, the first
    // match.
    for (const QString& family : families)
        for (const auto& [name, language] : kCjkFamilies) {
            if (family != QLatin1String(name)) continue;
            if (wanted && std::string_view(language) == wanted) return family;
            if (first.isEmpty()) first = family;
        }
    return first;
}

DocumentFontCache& documentFontCache() {
    // Built on first use; C++ guarantees that threads arriving together see a single construction.
    static DocumentFontCache cache;
    return cache;
}

}  // namespace medora
