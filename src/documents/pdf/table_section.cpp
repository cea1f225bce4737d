#include "documents/pdf/table_section.h"

#include <algorithm>

#include "documents/pdf/column_widths.h"
#include "documents/pdf/page_style.h"

namespace medora::pdf {

namespace {

constexpr double kCellPadX = pt(5);
constexpr double kCellPadY = pt(4);
// Measured and laid-out widths may differ in the last bit; this keeps a text that was measured
// to fit on one line from wrapping.
constexpr double kSlack = pt(0.5);

using TextRow = std::vector<std::string>;

struct Columns {
    std::vector<double> left, width;
    std::vector<Qt::Alignment> alignment;
    size_t headed = 0;  // columns with a header
};

Columns columnsOf(const DocumentTable& table, const std::vector<const TextRow*>& rows,
                  const LayoutContext& context) {
    size_t count = table.headers.size();
    for (const TextRow* row : rows) count = std::max(count, row->size());

    const TextMeasure headerMeasure(context.styles.tableHeader.font, context.device);
    const TextMeasure cellMeasure(context.styles.tableCell.font, context.device);
    std::vector<TextWidths> needs(count);
    auto need = [&](size_t column, const TextMeasure& measure, const std::string& text) {
        if (text.empty()) return;
        const TextWidths widths = measure.widths(QString::fromStdString(text));
        needs[column].natural = std::max(needs[column].natural, widths.natural);
        needs[column].widestWord = std::max(needs[column].widestWord, widths.widestWord);
    };
    for (size_t i = 0; i < table.headers.size(); ++i) need(i, headerMeasure, table.headers[i]);
    for (const TextRow* row : rows)
        for (size_t i = 0; i < row->size(); ++i) need(i, cellMeasure, (*row)[i]);
    for (TextWidths& widths : needs) {
        widths.natural += 2 * kCellPadX + kSlack;
        widths.widestWord += 2 * kCellPadX + kSlack;
    }

    Columns columns;
    columns.headed = table.headers.size();
    columns.width = columnWidths(needs, pt(kContentWidth));
    double left = pt(kMarginLeft);
    for (size_t i = 0; i < count; ++i) {
        columns.left.push_back(left);
        left += columns.width[i];
        const bool numeric = table.numericColumns.count(i) > 0;
        columns.alignment.push_back(i >= table.headers.size() ? Qt::AlignLeft
                                    : numeric                 ? Qt::AlignRight
                                                              : Qt::AlignLeft);
    }
    return columns;
}

Row tableRow(const TextRow& texts, const Columns& columns, const TextStyle& style,
             const LayoutContext& context) {
    Row row;
    row.left = pt(kMarginLeft);
    row.width = pt(kContentWidth);
    row.bottomRule = Rule{pt(0.5), kRule};
    for (size_t i = 0; i < columns.width.size(); ++i) {
        const std::string& text = i < texts.size() ? texts[i] : std::string();
        const double inner = std::max(columns.width[i] - 2 * kCellPadX, 0.0);
        Cell cell{.left = columns.left[i],
                  .width = columns.width[i],
                  .padLeft = kCellPadX,
                  .padRight = kCellPadX,
                  .padTop = kCellPadY,
                  .padBottom = kCellPadY,
                  // Cells beyond the headers sit at the top left.
                  .centred = i < columns.headed,
                  .text = context.block(text, style, inner, columns.alignment[i])};
        row.cells.push_back(std::move(cell));
    }
    return row;
}

}  // namespace

void addTableSection(PageFlow& flow, const DocumentTable& table, const LayoutContext& context) {
    std::vector<const TextRow*> rows;
    for (const TextRow& row : table.rows) rows.push_back(&row);
    if (table.totalsRow) rows.push_back(&*table.totalsRow);

    const Columns columns = columnsOf(table, rows, context);
    std::optional<Row> title;
    double titleHeight = 0;
    if (table.title) {
        title = Row{.cells = {Cell{.left = pt(kMarginLeft),
                                   .width = pt(kContentWidth),
                                   .padBottom = pt(4),
                                   .text = context.block(*table.title, context.styles.sectionTitle,
                                                         pt(kContentWidth))}}};
        titleHeight = title->height();
        flow.addSpace(pt(12));
    }
    if (columns.width.empty()) {
        if (title) flow.addRow(*title);
        return;
    }

    Row header = tableRow(table.headers, columns, context.styles.tableHeader, context);
    header.fill = kAccent;
    std::vector<Row> body;
    body.reserve(rows.size());
    for (const TextRow* row : rows)
        body.push_back(tableRow(*row, columns, context.styles.tableCell, context));

    // The title and the header row never end a page alone.
    flow.keepTogether(titleHeight + header.height() + (body.empty() ? 0 : body.front().height()));
    if (title) flow.addRow(*title);
    flow.addRow(header);
    flow.setRepeatingHeader(header);
    for (const Row& row : body) flow.addRow(row);
    flow.setRepeatingHeader(std::nullopt);
}

}  // namespace medora::pdf
