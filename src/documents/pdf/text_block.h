#pragma once
// A text broken into lines for one width with QTextLayout, so Arabic and Urdu are shaped and
// run right to left. Each paragraph (a line break in the text starts one) finds its own
// direction, and a right-to-left paragraph set to the left is set to the right edge instead;
// runs of the other direction in it are isolated (isolateForeignRuns), so a phone number or an
// English sentence ending an Arabic paragraph reads as written.
// A word wider than the width is broken where it must, and the line that breaks it ends with
// a hyphen. A block may be painted whole or a run of its lines at a time, which is how a
// block taller than a page continues on the next.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace medora::pdf {

struct TextStyle {
    QFont font;
    QColor colour;
};

class TextBlock {
public:
    struct Line {
        double top;  // from the top of the block
        double height;
    };

    // Each paragraph on one line, however long: what the text needs at best. An empty text
    // still takes one line.
    TextBlock(const QString& text, const TextStyle& style, const QPaintDevice* device);
    // Broken into lines no wider than `width`, each placed by `alignment` within it.
    TextBlock(const QString& text, const TextStyle& style, double width, Qt::Alignment alignment,
              const QPaintDevice* device);

    double naturalWidth() const { return natural_; }
    // Breaks the paragraphs wider than `width` again; only those are shaped anew.
    void fit(double width, Qt::Alignment alignment);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    double height() const { return height_; }
    const std::vector<Line>& lines() const { return lines_; }

    // Paints line `index` so that its top sits at `top` and the block's left edge at `left`.
    void paintLine(QPainter& painter, size_t index, double left, double top) const;

private:
    struct Paragraph {
        std::unique_ptr<QTextLayout> layout;
        double natural;
        bool rightToLeft;
        std::vector<bool> hyphenated;  // per line: it ends inside a word
    };
    struct Placed {
        const QTextLayout* layout;
        int line;
        double offset;  // from the block's left edge, by the alignment
        bool hyphen;
        bool rightToLeft;
    };
    double layOut(Paragraph& paragraph, double width);
    void place(double width, Qt::Alignment alignment);

    QColor colour_;
    QFont font_;
    const QPaintDevice* device_;
    double hyphenWidth_ = 0;  // measured when a word is first broken
    std::vector<Paragraph> paragraphs_;
    std::vector<Line> lines_;
    std::vector<Placed> placed_;
    double height_ = 0;
    double natural_ = 0;
};

// What one text asks of a column: its width on one line, its widest word (below that, a word
// would be broken), and what may not be broken at all (an amount or a date: all of it).
struct TextWidths {
    double natural = 0;
    double widestWord = 0;
    double whole = 0;
};

// Measures texts in one font, reusing its metrics.
class TextMeasure {
public:
    TextMeasure(const QFont& font, const QPaintDevice* device);
    ~TextMeasure();
    TextWidths widths(const QString& text) const;

private:
    struct Metrics;
    std::unique_ptr<Metrics> metrics_;
};

}  // namespace medora::pdf
