#pragma once
// Flows rows of cells down the body area of consecutive pages. A row that does not fit moves
// to the next page; a row taller than a whole page is split between lines of its text, so no
// text is ever clipped or lost. A table's header row can be set to repeat at the top of every
// page the table continues on, and a frame (the totals box) is closed and reopened around a
// page break. Everything is in page coordinates, in device units.

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "documents/pdf/text_block.h"

namespace medora::pdf {

struct Rule {
    double width;
    QColor colour;
};

struct Cell {
    double left = 0;
    double width = 0;
    double padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    bool centred = false;  // vertically in its row, unless the row is split
    std::shared_ptr<const TextBlock> text;
    std::optional<Rule> topRule;  // along the cell's top edge

    double height() const { return padTop + text->height() + padBottom; }
};

struct Row {
    std::vector<Cell> cells;
    double left = 0;  // the extent of the fill and the bottom rule
    double width = 0;
    std::optional<QColor> fill;
    std::optional<Rule> bottomRule;

    double height() const;
};

struct TextOp {
    std::shared_ptr<const TextBlock> block;
    size_t line;
    double left;
    double top;
};
struct FillOp {
    QRectF rect;
    QColor colour;
};
struct LineOp {
    QLineF line;
    Rule rule;
};
struct FrameOp {
    QRectF rect;
    Rule rule;
};
using PaintOp = std::variant<TextOp, FillOp, LineOp, FrameOp>;
using Page = std::vector<PaintOp>;

// Adds every line of a block, its left edge at `left` and its top at `top`.
void addBlock(Page& page, const std::shared_ptr<const TextBlock>& block, double left, double top);

class PageFlow {
public:
    PageFlow(double top, double bottom);

    // Vertical space; none at the top of a page.
    void addSpace(double height);
    void addRow(const Row& row);
    // Starts a new page unless `height` fits below, when it fits on a page at all.
    void keepTogether(double height);
    // Placed at the top of each page begun from now on, until cleared.
    void setRepeatingHeader(std::optional<Row> header);
    void beginFrame(double left, double width, double padding, Rule border);
    void endFrame();

    // Room on a page that holds nothing yet but the repeating header and the frame's padding.
    double freshPageRoom() const;
    std::vector<Page> takePages() { return std::move(pages_); }

private:
    struct Frame {
        double left, width, padding;
        Rule border;
        double top;
    };
    double limit() const;
    bool atPageTop() const { return y_ <= contentTop_; }
    void newPage();
    void closeFrameFragment();
    // Lines [from, to) of each cell at the current position, `height` tall.
    void place(const Row& row, const std::vector<size_t>& from, const std::vector<size_t>& to,
               double height, bool whole);

    double top_, bottom_;
    double y_;
    double contentTop_;
    std::vector<Page> pages_;
    std::optional<Row> header_;
    std::optional<Frame> frame_;
};

}  // namespace medora::pdf
