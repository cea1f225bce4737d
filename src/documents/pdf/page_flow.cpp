/*
 * Places rows down the page at a moving position, y_, and records paint operations on the last
 * page of the list. Adding a row or space, or keeping a height together, may begin a new page;
 * that closes an open frame, repeats the header and reopens the frame below it. contentTop_ marks
 * where a page's own content starts, which is how the flow knows that a page is still empty. A
 * frame must be begun before it is ended, and the pages are taken last, since taking them moves
 * them out.
 */
#include "documents/pdf/page_flow.h"

#include <algorithm>

namespace medora::pdf {

double Row::height() const {
    double tallest = 0;
    for (const Cell& cell : cells) tallest = std::max(tallest, cell.height());
    return tallest;
}

void addBlock(Page& page, const std::shared_ptr<const TextBlock>& block, double left, double top) {
    const auto& lines = block->lines();
    for (size_t i = 0; i < lines.size(); ++i)
        page.push_back(TextOp{block, i, left, top + lines[i].top});
}

PageFlow::PageFlow(double top, double bottom)
    : top_(top), bottom_(bottom), y_(top), contentTop_(top), pages_(1) {}

double PageFlow::limit() const {
    return bottom_ - (frame_ ? frame_->padding : 0);
}

// Mirrors what newPage sets aside: of a body 700 tall, a header of 20 and a frame padding of 10
// leave 660.
double PageFlow::freshPageRoom() const {
    double room = bottom_ - top_;
    if (header_) room -= header_->height();
    if (frame_) room -= 2 * frame_->padding;
    return room;
}

// Space that crosses the limit is used up by the page break; none of it is carried over.
void PageFlow::addSpace(double height) {
    if (atPageTop()) return;
    y_ += height;
    if (y_ > limit()) newPage();
}

// A height too great even for a fresh page causes no break, since moving would not make it fit.
void PageFlow::keepTogether(double height) {
    if (!atPageTop() && y_ + height > limit() && height <= freshPageRoom()) newPage();
}

void PageFlow::setRepeatingHeader(std::optional<Row> header) {
    // A header taller than half a page would leave no room for what it heads.
    if (header && header->height() > (bottom_ - top_) / 2) header.reset();
    header_ = std::move(header);
}

void PageFlow::beginFrame(double left, double width, double padding, Rule border) {
    // Asked before y_ moves. When the frame opens at the top of a page, contentTop_ follows the
    // padding, so the page still counts as empty; otherwise a first row that did not fit could
    // leave an empty frame behind.
    const bool pageTop = atPageTop();
    frame_ = Frame{left, width, padding, border, y_};
    y_ += padding;
    if (pageTop) contentTop_ = y_;
}

void PageFlow::endFrame() {
    y_ += frame_->padding;
    closeFrameFragment();
    frame_.reset();
}

// Callers add the bottom padding to y_ first, as y_ becomes the frame's lower edge.
void PageFlow::closeFrameFragment() {
    pages_.back().push_back(FrameOp{
        QRectF(frame_->left, frame_->top, frame_->width, y_ - frame_->top), frame_->border});
}

void PageFlow::newPage() {
    if (frame_) {
        y_ += frame_->padding;
        closeFrameFragment();
    }
    pages_.emplace_back();
    y_ = top_;
    if (header_) {
        const double height = header_->height();
        std::vector<size_t> from(header_->cells.size(), 0), to;
        for (const Cell& cell : header_->cells) to.push_back(cell.text->lines().size());
        place(*header_, from, to, height, true);
        y_ += height;
    }
    if (frame_) {
        frame_->top = y_;
        y_ += frame_->padding;
    }
    // Set after the header and padding so that neither counts as content. Otherwise the splitting
    // loop in addRow could start page after page for a line that never fits.
    contentTop_ = y_;
}

void PageFlow::addRow(const Row& row) {
    const size_t count = row.cells.size();
    std::vector<size_t> next(count, 0), end(count);
    for (size_t c = 0; c < count; ++c) end[c] = row.cells[c].text->lines().size();

    const double height = row.height();
    // A row that fits whole on a fresh page moves there; a taller one starts in the room left
    // here.
    if (height > limit() - y_ && height <= freshPageRoom()) newPage();
    if (height <= limit() - y_) {
        place(row, next, end, height, true);
        y_ += height;
        return;
    }

    // Taller than a page: as many lines of each cell as fit, then the rest on the next page.
    for (;;) {
        const double room = limit() - y_;
        std::vector<size_t> stop = next;
        double fragment = 0;
        auto take = [&](size_t c, bool force) {
            const Cell& cell = row.cells[c];
            const auto& lines = cell.text->lines();
            if (next[c] == end[c]) return;
            const double base = lines[next[c]].top;
            auto extent = [&](size_t i) {
                return cell.padTop + lines[i].top + lines[i].height - base + cell.padBottom;
            };
            size_t e = next[c];
            while (e < end[c] && extent(e) <= room) ++e;
            if (e == next[c] && force) ++e;
            if (e > next[c]) fragment = std::max(fragment, extent(e - 1));
            stop[c] = e;
        };
        for (size_t c = 0; c < count; ++c) take(c, false);
        // No cell could give a line. A page with content is left for a fresh one; on a fresh page
        // each unfinished cell gives one line, so the loop moves forward and ends.
        if (stop == next) {
            if (!atPageTop()) {
                newPage();
                continue;
            }
            // One line taller than a page: it is placed anyway rather than lost.
            for (size_t c = 0; c < count; ++c) take(c, true);
        }
        place(row, next, stop, fragment, false);
        y_ += fragment;
        next = stop;
        if (next == end) return;
        newPage();
    }
}

void PageFlow::place(const Row& row, const std::vector<size_t>& from, const std::vector<size_t>& to,
                     double height, bool whole) {
    Page& page = pages_.back();
    if (row.fill) page.push_back(FillOp{QRectF(row.left, y_, row.width, height), *row.fill});
    for (size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        const bool first = from[c] == 0;
        if (cell.topRule && first)
            page.push_back(
                LineOp{QLineF(cell.left, y_, cell.left + cell.width, y_), *cell.topRule});
        if (from[c] == to[c]) continue;
        const auto& lines = cell.text->lines();
        // A centred cell 20 tall in a whole row of 40 moves down by 10.
        const double shift = whole && cell.centred ? (height - cell.height()) / 2 : 0;
        // Takes off the first line's own offset, so a continued cell starts right under its top
        // padding.
        const double top = y_ + shift + cell.padTop - lines[from[c]].top;
        for (size_t i = from[c]; i < to[c]; ++i)
            page.push_back(TextOp{cell.text, i, cell.left + cell.padLeft, top + lines[i].top});
    }
    if (row.bottomRule)
        page.push_back(LineOp{QLineF(row.left, y_ + height, row.left + row.width, y_ + height),
                              *row.bottomRule});
}

}  // namespace medora::pdf
