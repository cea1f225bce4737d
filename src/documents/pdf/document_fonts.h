#pragma once
// The fonts of every printed document, and of the screens, in one fallback order that does not
// depend on what else the machine has: Public Sans (Latin, Vietnamese marks), then the Noto
// families shipped in assets/fonts/ — Noto Sans (Cyrillic), Noto Naskh Arabic (Arabic, Urdu),
// Noto Sans Devanagari (Hindi), Noto Sans Bengali — then Noto Sans CJK for Chinese, Japanese and
// Korean, too large to ship and read by file from the system's copy (Debian's fonts-noto-cjk).
// Qt takes each character from the first family that has it. The files are registered once per
// process; until the shipped ones load, documents print in the system's default family and the
// next document tries them again.

#include <QFont>
#include <QString>
#include <QStringList>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace medora {

// Where fonts/ is looked for: $MEDORA_ASSETS_DIR when set, else the first of the install
// layout's assets folders beside the executable. Tests and benchmarks in a build tree set the
// variable to the source folder.
QString documentAssetsDirectory();

// The files of the Chinese, Japanese and Korean fonts the program needs from the system, in the
// order they are tried: Noto Sans CJK where Debian puts it; on Windows, the system's own fonts
// for the three languages.
std::vector<QString> systemCjkFontFiles();

struct DocumentFonts {
    QStringList families;  // the fallback order, the base family first
    bool fromAssets = false;
    bool withCjk = false;  // a system font for Chinese, Japanese and Korean was found

    QFont font(double points, bool bold) const;
};

// Thread-safe: renders on worker threads share one cache.
class DocumentFontCache {
public:
    // Han characters are drawn in the forms of the first CJK family, so the one for `language`
    // (a code of the language table: "ja", "ko", "zh") comes first; Chinese for the others.
    DocumentFonts fonts(std::string_view language = "en");

private:
    std::mutex mutex_;
    QStringList shipped_;                               // empty until the files loaded
    std::vector<std::pair<QString, std::string>> cjk_;  // family, language it is drawn for
};

// The family a paragraph's Chinese, Japanese and Korean letters are drawn in, among `families`
// (a DocumentFonts list): Japanese when the paragraph has kana, Korean when it has Hangul, else
// the first CJK family of the list (the language's). Empty when none of them is in the list.
QString cjkFamilyFor(const QString& paragraph, const QStringList& families);

// Han, kana, Hangul, Bopomofo and the CJK punctuation and full-width forms.
bool isCjkCharacter(char32_t c);

// The process-wide cache.
DocumentFontCache& documentFontCache();

}  // namespace medora
