#include "documents/pdf/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringView>
#include <QTextOption>
#include <algorithm>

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

}  // namespace

TextBlock::TextBlock(const QString& text, const TextStyle& style, const QPaintDevice* device)
    : colour_(style.colour) {
    const QTextOption option = layoutOption();
    for (const QString& paragraph : paragraphsOf(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, style.font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const double natural = layOut(*layout, kUnbounded);
        natural_ = std::max(natural_, natural);
        paragraphs_.push_back({std::move(layout), natural});
    }
    place(kUnbounded, Qt::AlignLeft);
}

TextBlock::TextBlock(const QString& text, const TextStyle& style, double width,
                     Qt::Alignment alignment, const QPaintDevice* device)
    : TextBlock(text, style, device) {
    fit(width, alignment);
}

double TextBlock::layOut(QTextLayout& layout, double width) {
    double widest = 0, y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 0.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

void TextBlock::fit(double width, Qt::Alignment alignment) {
    for (Paragraph& paragraph : paragraphs_)
        if (paragraph.natural > width) paragraph.natural = layOut(*paragraph.layout, width);
    place(width, alignment);
}

void TextBlock::place(double width, Qt::Alignment alignment) {
    lines_.clear();
    placed_.clear();
    height_ = 0;
    for (const Paragraph& paragraph : paragraphs_) {
        const QTextLayout& layout = *paragraph.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const double spare = std::max(width - line.naturalTextWidth(), 0.0);
            const double offset = alignment & Qt::AlignRight     ? spare
                                  : alignment & Qt::AlignHCenter ? spare / 2
                                                                 : 0;
            lines_.push_back({height_ + line.y(), line.height()});
            placed_.push_back({&layout, i, offset});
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
    line.draw(&painter, QPointF(left + placed.offset, top - line.y()));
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
