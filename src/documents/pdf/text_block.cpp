#include "documents/pdf/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextOption>
#include <algorithm>

#include "documents/pdf/document_fonts.h"
#include "l10n/bidi.h"

namespace medora::pdf {

namespace {

// Lines start at the left; alignment is applied when the block is placed, so a text laid
// out once to be measured need not be laid out again to be aligned.
QTextOption layoutOption() {
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    // Unrounded advances, so that what was measured is what is painted.
    option.setUseDesignMetrics(true);
    return option;
}

// Wider than any text of a document, within the range of Qt's fixed-point widths.
constexpr double kUnbounded = 1e6;

// Paragraphs of a text: "\r\n", "\n" and "\r" each end one.
QStringList paragraphsOf(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return unified.split(u'\n');
}

// Runs of Chinese, Japanese and Korean letters are set in their language's family first. A
// fallback order alone cannot choose it: Qt keeps one font engine per first family, whatever
// follows.
QList<QTextLayout::FormatRange> cjkRuns(const QString& paragraph, const QFont& font) {
    QList<QTextLayout::FormatRange> runs;
    if (std::none_of(paragraph.begin(), paragraph.end(),
                     [](QChar c) { return c.unicode() >= 0x1100; }))
        return runs;
    const QString family = cjkFamilyFor(paragraph, font.families());
    if (family.isEmpty()) return runs;
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family} + font.families());
    for (int i = 0; i < paragraph.size();) {
        const bool pair = paragraph[i].isHighSurrogate() && i + 1 < paragraph.size() &&
                          paragraph[i + 1].isLowSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(paragraph[i], paragraph[i + 1]) : paragraph[i].unicode();
        const int length = pair ? 2 : 1;
        if (isCjkCharacter(c)) {
            if (!runs.isEmpty() && runs.back().start + runs.back().length == i)
                runs.back().length += length;
            else
                runs.push_back({i, length, format});
        }
        i += length;
    }
    return runs;
}

// Whether a line that ends before `position` breaks a word where the text offers no break.
bool breaksInsideWord(const QString& text, int position) {
    if (position <= 0 || position >= text.size()) return false;
    if (text[position - 1].isSpace() || text[position].isSpace()) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(position);
    return !finder.isAtBoundary();
}

}  // namespace

TextBlock::TextBlock(const QString& text, const TextStyle& style, const QPaintDevice* device)
    : colour_(style.colour), font_(style.font), device_(device) {
    const QTextOption option = layoutOption();
    for (const QString& written : paragraphsOf(text)) {
        // A number or an English sentence inside an Arabic paragraph (and the reverse) keeps
        // its order and its closing punctuation.
        const QString paragraph = QString::fromStdString(isolateForeignRuns(written.toStdString()));
        auto layout = std::make_unique<QTextLayout>(paragraph, style.font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        if (auto runs = cjkRuns(paragraph, style.font); !runs.isEmpty()) layout->setFormats(runs);
        Paragraph& added = paragraphs_.emplace_back(
            Paragraph{std::move(layout), 0, paragraph.isRightToLeft(), {}});
        added.natural = layOut(added, kUnbounded);
        natural_ = std::max(natural_, added.natural);
    }
    place(kUnbounded, Qt::AlignLeft);
}

TextBlock::TextBlock(const QString& text, const TextStyle& style, double width,
                     Qt::Alignment alignment, const QPaintDevice* device)
    : TextBlock(text, style, device) {
    fit(width, alignment);
}

double TextBlock::layOut(Paragraph& paragraph, double width) {
    QTextLayout& layout = *paragraph.layout;
    const QString& text = layout.text();
    paragraph.hyphenated.clear();
    double widest = 0, y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 0.0));
        bool hyphen = breaksInsideWord(text, line.textStart() + line.textLength());
        if (hyphen) {
            // Room for the hyphen: the line is laid out again a little shorter.
            if (hyphenWidth_ == 0)
                hyphenWidth_ = QFontMetricsF(font_, device_).horizontalAdvance(u'-');
            line.setLineWidth(std::max(width - hyphenWidth_, 0.0));
            hyphen = breaksInsideWord(text, line.textStart() + line.textLength());
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth() + (hyphen ? hyphenWidth_ : 0));
        paragraph.hyphenated.push_back(hyphen);
    }
    layout.endLayout();
    return widest;
}

void TextBlock::fit(double width, Qt::Alignment alignment) {
    for (Paragraph& paragraph : paragraphs_)
        if (paragraph.natural > width) paragraph.natural = layOut(paragraph, width);
    place(width, alignment);
}

void TextBlock::place(double width, Qt::Alignment alignment) {
    lines_.clear();
    placed_.clear();
    height_ = 0;
    for (const Paragraph& paragraph : paragraphs_) {
        const QTextLayout& layout = *paragraph.layout;
        // Right to left reads from the right edge: what is set to the left goes there.
        Qt::Alignment along = alignment;
        if (paragraph.rightToLeft && !(alignment & (Qt::AlignRight | Qt::AlignHCenter)))
            along = Qt::AlignRight;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const bool hyphen = paragraph.hyphenated[static_cast<size_t>(i)];
            const double used = line.naturalTextWidth() + (hyphen ? hyphenWidth_ : 0);
            const double spare = std::max(width - used, 0.0);
            const double offset = along & Qt::AlignRight     ? spare
                                  : along & Qt::AlignHCenter ? spare / 2
                                                             : 0;
            lines_.push_back({height_ + line.y(), line.height()});
            placed_.push_back({&layout, i, offset, hyphen, paragraph.rightToLeft});
        }
        if (layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            height_ += last.y() + last.height();
        }
    }
}

void TextBlock::paintLine(QPainter& painter, size_t index, double left, double top) const {
    const Placed& placed = placed_[index];
    const QTextLine line = placed.layout->lineAt(placed.line);
    painter.setPen(colour_);
    double x = left + placed.offset;
    if (placed.hyphen) {
        // After the broken word: on the right of a left-to-right line, on the left otherwise.
        const double hyphenX = placed.rightToLeft ? x : x + line.naturalTextWidth();
        if (placed.rightToLeft) x += hyphenWidth_;
        painter.setFont(font_);
        painter.drawText(QPointF(hyphenX, top + line.ascent()), QStringLiteral("-"));
    }
    line.draw(&painter, QPointF(x, top - line.y()));
}

struct TextMeasure::Metrics {
    QFontMetricsF metrics;
};

TextMeasure::TextMeasure(const QFont& font, const QPaintDevice* device)
    : metrics_(std::make_unique<Metrics>(Metrics{QFontMetricsF(font, device)})) {}

TextMeasure::~TextMeasure() = default;

TextWidths TextMeasure::widths(const QString& text) const {
    TextWidths out;
    for (const QString& paragraph : paragraphsOf(text)) {
        const double natural = metrics_->metrics.horizontalAdvance(paragraph);
        out.natural = std::max(out.natural, natural);
        if (!paragraph.contains(u' ')) {
            out.widestWord = std::max(out.widestWord, natural);
            continue;
        }
        for (QStringView word : QStringView(paragraph).split(u' ', Qt::SkipEmptyParts))
            out.widestWord =
                std::max(out.widestWord, metrics_->metrics.horizontalAdvance(word.toString()));
    }
    return out;
}

}  // namespace medora::pdf
