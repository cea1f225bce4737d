#include "documents/pdf/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringView>
#include <QTextOption>
#include <algorithm>

namespace medora::pdf {

namespace {

QTextOption optionFor(Qt::Alignment alignment) {
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    // Unrounded advances, so that what was measured is what is painted.
    option.setUseDesignMetrics(true);
    return option;
}

// Paragraphs of a text: "\r\n", "\n" and "\r" each end one.
QStringList paragraphsOf(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return unified.split(u'\n');
}

}  // namespace

TextBlock::TextBlock(const QString& text, const TextStyle& style, double width,
                     Qt::Alignment alignment, const QPaintDevice* device)
    : colour_(style.colour) {
    const QTextOption option = optionFor(alignment);
    for (const QString& paragraph : paragraphsOf(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, style.font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(width, 0.0));
            line.setPosition(QPointF(0, y));
            lines_.push_back({height_ + y, line.height()});
            placed_.push_back({layout.get(), line.lineNumber()});
            y += line.height();
        }
        layout->endLayout();
        height_ += y;
        paragraphs_.push_back(std::move(layout));
    }
}

void TextBlock::paintLine(QPainter& painter, size_t index, double left, double top) const {
    const Placed& placed = placed_[index];
    const QTextLine line = placed.layout->lineAt(placed.line);
    painter.setPen(colour_);
    line.draw(&painter, QPointF(left, top - line.y()));
}

struct TextMeasure::Metrics {
    QFontMetricsF metrics;
};

TextMeasure::TextMeasure(const QFont& font, const QPaintDevice* device)
    : metrics_(std::make_unique<Metrics>(Metrics{QFontMetricsF(font, device)})) {}

TextMeasure::~TextMeasure() = default;

double TextMeasure::width(const QString& text) const {
    double widest = 0;
    for (const QString& paragraph : paragraphsOf(text))
        widest = std::max(widest, metrics_->metrics.horizontalAdvance(paragraph));
    return widest;
}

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
