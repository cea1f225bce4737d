/*
 * Lays a document out as pages of positioned drawing operations. Header and footer are measured
 * first, because the space between them is what the body may fill on each page. The info lines,
 * tables, totals, notes and signatures then pass in that order through one PageFlow, which breaks
 * them into pages. Only when the flow is finished is the number of pages known, so the header,
 * footer and page count are joined to each body page at the end.
 */
#include "documents/pdf/document_layout.h"

#include <algorithm>

#include "documents/pdf/document_styles.h"
#include "documents/pdf/page_style.h"
#include "documents/pdf/table_section.h"

namespace medora::pdf {

namespace {

constexpr double kLeft = pt(kMarginLeft);
constexpr double kWidth = pt(kContentWidth);
// Added to natural widths measured here, so a block gets slightly more than its text measured and
// rounding does not wrap its last word.
constexpr double kSlack = pt(0.5);  // see table_section.cpp
constexpr double kFooterGap = pt(8);

// Holds pointers only: the strings and styles must outlive the stack, which is why the header
// keeps its upper-cased title and placeholder name in named variables.
struct StackedText {
    const std::string* text;
    const TextStyle* style;
};

// A column of texts from `top` down, each as wide as the column; returns its height.
double addStack(Page& page, const std::vector<StackedText>& texts, double left, double width,
                double top, Qt::Alignment alignment, const LayoutContext& context) {
    double y = top;
    for (const StackedText& item : texts) {
        auto block = context.block(*item.text, *item.style, width, alignment);
        addBlock(page, block, left, y);
        y += block->height();
    }
    return y - top;
}

// The header of every page; returns where the body starts.
double layOutHeader(Page& page, const DocumentContent& content, const BusinessDetails& business,
                    const LayoutContext& context) {
    const DocumentStyles& s = context.styles;
    static const std::string kNoName = "Your business name";
    // Upper-cased through QString, since letters beyond ASCII need Unicode rules that a byte-wise
    // conversion lacks.
    const std::string title = QString::fromStdString(content.title).toUpper().toStdString();

    std::vector<StackedText> right{{&title, &s.title}};
    if (!content.subtitle.empty()) right.push_back({&content.subtitle, &s.subtitle});
    if (!content.dateLine.empty()) right.push_back({&content.dateLine, &s.dateLine});
    double rightWidth = 0;
    for (const StackedText& item : right)
        rightWidth = std::max(rightWidth, context.naturalWidth(*item.text, *item.style) + kSlack);
    // However long the title, the business details keep half of the width, less the 12 pt gap
    // between the columns.
    rightWidth = std::min(rightWidth, kWidth / 2);

    std::vector<StackedText> left{
        {business.name.empty() ? &kNoName : &business.name, &s.businessName}};
    if (!business.address.empty()) left.push_back({&business.address, &s.businessLine});
    if (!business.phone.empty()) left.push_back({&business.phone, &s.businessLine});

    const double top = pt(kMarginTop);
    const double leftHeight =
        addStack(page, left, kLeft, kWidth - rightWidth - pt(12), top, Qt::AlignLeft, context);
    const double rightHeight = addStack(page, right, kLeft + kWidth - rightWidth, rightWidth, top,
                                        Qt::AlignRight, context);
    // The rule clears the taller column. Columns 40 and 55 points high put it 65 points below the
    // margin, and the body starts at 81, after 2 for the rule and 14 of space.
    const double ruleTop = top + std::max(leftHeight, rightHeight) + pt(10);
    page.push_back(FillOp{QRectF(kLeft, ruleTop, kWidth, pt(2)), kAccent});
    return ruleTop + pt(2) + pt(14);
}

struct Footer {
    Page page;  // all but the page count
    double top, height;
    double countWidth;
};

Footer layOutFooter(const BusinessDetails& business, const LayoutContext& context) {
    const TextStyle& style = context.styles.footer;
    Footer footer;
    // The real count is unknown until the body has flowed, and the body needs the footer's height
    // first. Reserving room for five-digit numbers breaks that circle: the note's width, and so
    // its height, no longer depends on the count.
    footer.countWidth = context.naturalWidth("Page 99999 of 99999", style) + kSlack;
    auto note = context.block(business.footer, style, kWidth - footer.countWidth - pt(12));
    // Any short word serves here; only the height of a line in the footer style is wanted.
    const double countHeight = context.block("Page", style, footer.countWidth)->height();
    footer.height = std::max(note->height(), countHeight);
    // The footer grows upwards from the bottom margin, so a longer note takes its room from the
    // body of every page.
    footer.top = pt(kPageHeight - kMarginBottom) - footer.height;
    addBlock(footer.page, note, kLeft, footer.top + (footer.height - note->height()) / 2);
    return footer;
}

void addPageCount(Page& page, const Footer& footer, size_t number, size_t count,
                  const LayoutContext& context) {
    const std::string text = "Page " + std::to_string(number) + " of " + std::to_string(count);
    auto block = context.block(text, context.styles.footer, footer.countWidth, Qt::AlignRight);
    addBlock(page, block, kLeft + kWidth - footer.countWidth,
             footer.top + (footer.height - block->height()) / 2);
}

void addInfoLines(PageFlow& flow, const std::vector<TextPair>& info, const LayoutContext& context) {
    // The label's text is laid out 6 pt narrower than its cell, which keeps a wrapped label clear
    // of the value beside it.
    const double labelWidth = pt(120);
    for (const auto& [label, value] : info) {
        Cell labelCell{.left = kLeft,
                       .width = labelWidth,
                       .padTop = pt(2),
                       .padBottom = pt(2),
                       .text = context.block(label, context.styles.infoLabel, labelWidth - pt(6))};
        Cell valueCell{.left = kLeft + labelWidth,
                       .width = kWidth - labelWidth,
                       .padTop = pt(2),
                       .padBottom = pt(2),
                       .text = context.block(value, context.styles.infoValue, kWidth - labelWidth)};
        flow.addRow(Row{.cells = {std::move(labelCell), std::move(valueCell)}});
    }
}

void addTotalsBox(PageFlow& flow, const std::vector<TextPair>& totals,
                  const LayoutContext& context) {
    // Leaves 240 - 16 = 224 points inside the padding. A value takes at most 60% of that, 134.4,
    // so its label has at least 83.6 after the 6 pt gap.
    const double boxWidth = pt(240), padding = pt(8), inner = boxWidth - 2 * padding;
    const double boxLeft = kLeft + kWidth - boxWidth;
    std::vector<Row> rows;
    double height = 2 * padding;
    for (const auto& [label, value] : totals) {
        const TextStyle& valueStyle = context.styles.totalsValue;
        // Measured row by row, so one long amount narrows only its own label; the values still
        // line up, as each ends at the right padding.
        const double valueWidth =
            std::min(context.naturalWidth(value, valueStyle) + kSlack, inner * 0.6);
        const double labelWidth = inner - valueWidth - pt(6);
        Row row{
            .cells = {Cell{.left = boxLeft + padding,
                           .width = labelWidth,
                           .padTop = pt(1.5),
                           .padBottom = pt(1.5),
                           .text = context.block(label, context.styles.totalsLabel, labelWidth)},
                      Cell{.left = boxLeft + padding + inner - valueWidth,
                           .width = valueWidth,
                           .padTop = pt(1.5),
                           .padBottom = pt(1.5),
                           .text = context.block(value, valueStyle, valueWidth, Qt::AlignRight)}}};
        // The rows are built before any is added, because keepTogether needs the height of the
        // whole box, both paddings included, ahead of the frame.
        height += row.height();
        rows.push_back(std::move(row));
    }
    flow.addSpace(pt(12));
    flow.keepTogether(height);
    // The frame has to be opened before the first row and closed after the last, so nothing else
    // may be added to the flow in between.
    flow.beginFrame(boxLeft, boxWidth, padding, Rule{pt(1), kRule});
    for (const Row& row : rows) flow.addRow(row);
    flow.endFrame();
}

void addSignatures(PageFlow& flow, const std::vector<std::string>& labels,
                   const LayoutContext& context) {
    const double boxWidth = pt(150);
    // At least one, since the loop below advances by this number and would never end on zero.
    const size_t perRow = std::max<size_t>(1, static_cast<size_t>(kWidth / boxWidth));
    flow.addSpace(pt(50));
    for (size_t first = 0; first < labels.size(); first += perRow) {
        // The last row may be short, and the gap follows its own count. If the content were 500
        // points wide, three boxes would stand 25 apart and two 200 apart; a lone box stays at the
        // left edge, which also avoids dividing by zero.
        const size_t count = std::min(perRow, labels.size() - first);
        // Free space only between the boxes.
        const double gap = count > 1 ? (kWidth - count * boxWidth) / (count - 1) : 0;
        Row row;
        // The top padding is the rule's own 0.7 pt plus 4 pt of air before the label.
        for (size_t i = 0; i < count; ++i)
            row.cells.push_back(
                Cell{.left = kLeft + i * (boxWidth + gap),
                     .width = boxWidth,
                     .padTop = pt(0.7 + 4),
                     .text = context.block(labels[first + i], context.styles.signature, boxWidth,
                                           Qt::AlignHCenter),
                     .topRule = Rule{pt(0.7), kMuted}});
        // The first row already has the 50 pt added above; later rows need their own room for
        // signing.
        if (first > 0) flow.addSpace(pt(30));
        flow.addRow(row);
    }
}

}  // namespace

std::vector<Page> layOutDocument(const DocumentContent& content, const BusinessDetails& business,
                                 const DocumentFonts& fonts, const QPaintDevice* device) {
    const LayoutContext context{device, documentStyles(fonts)};
    Page header;
    const double bodyTop = layOutHeader(header, content, business, context);
    const Footer footer = layOutFooter(business, context);

    // One pair of bounds serves all pages, because the same header and footer are repeated on
    // each.
    PageFlow flow(bodyTop, footer.top - kFooterGap);
    addInfoLines(flow, content.info, context);
    for (const DocumentTable& table : content.sections) addTableSection(flow, table, context);
    if (!content.totals.empty()) addTotalsBox(flow, content.totals, context);
    if (!content.notes.empty()) {
        flow.addSpace(pt(14));
        flow.addRow(Row{
            .cells = {Cell{.left = kLeft,
                           .width = kWidth,
                           .text = context.block(content.notes, context.styles.notes, kWidth)}}});
    }
    if (!content.signatures.empty()) addSignatures(flow, content.signatures, context);

    // Must follow the last addition to the flow: the size of this list is the total printed in
    // "Page 1 of 3".
    std::vector<Page> body = flow.takePages();
    std::vector<Page> pages;
    pages.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        // Header and footer are copied because each page needs them again, while the body's
        // operations are used once and can be moved. The order of insertion is header, body,
        // footer, count.
        Page page = header;
        page.insert(page.end(), std::make_move_iterator(body[i].begin()),
                    std::make_move_iterator(body[i].end()));
        page.insert(page.end(), footer.page.begin(), footer.page.end());
        addPageCount(page, footer, i + 1, body.size(), context);
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace medora::pdf
