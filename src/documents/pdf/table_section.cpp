#include "documents/pdf/table_section.h"

#include <QRegularExpression>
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

// A column whose words must be broken keeps room for a few letters.
constexpr double kNarrowestBroken = pt(40);

using TextRow = std::vector<std::string>;

// An amount ("Rs 1,250", "-500", "20%"), a date ("07 Mar 2025") or a short word with a digit
// (LAB-0042): read as one, so never broken.
bool staysWhole(const std::string& text) {
    thread_local const QRegularExpression pattern(
        QStringLiteral("^(?:\\d{1,2} \\p{L}{3,4} \\d{4}|"
                       "(?:\\S{1,8} )?\\x{200E}?[-\\x{2212}(]?\\d[\\d,.]*\\)?%?(?: \\S{1,8})?|"
                       "(?=\\S{1,16}$)\\S*\\d\\S*)$"));
    return text.size() <= 64 && pattern.match(QString::fromStdString(text)).hasMatch();
}

// The texts of a table, header row first, each laid out once on one line to be measured and
// then fitted to its column.
struct Grid {
    std::vector<const TextRow*> rows;  // header first; rows may be shorter than `columns`
    std::vector<std::vector<std::shared_ptr<TextBlock>>> blocks;
    size_t columns = 0;
    size_t headed = 0;  // columns with a header
    std::vector<double> left, width;
    std::vector<Qt::Alignment> alignment;
};

Grid gridOf(const DocumentTable& table, const LayoutContext& context) {
    Grid grid;
    grid.rows.push_back(&table.headers);
    for (const TextRow& row : table.rows) grid.rows.push_back(&row);
    if (table.totalsRow) grid.rows.push_back(&*table.totalsRow);
    for (const TextRow* row : grid.rows) grid.columns = std::max(grid.columns, row->size());
    grid.headed = table.headers.size();

    std::vector<TextWidths> needs(grid.columns);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const TextStyle& style = r == 0 ? context.styles.tableHeader : context.styles.tableCell;
        auto& blocks = grid.blocks.emplace_back();
        for (size_t i = 0; i < grid.columns; ++i) {
            const std::string text = i < grid.rows[r]->size() ? (*grid.rows[r])[i] : std::string();
            blocks.push_back(
                std::make_shared<TextBlock>(QString::fromStdString(text), style, context.device));
            needs[i].natural = std::max(needs[i].natural, blocks.back()->naturalWidth());
        }
    }
    double wanted = 0;
    for (TextWidths& need : needs) {
        need.natural += 2 * kCellPadX + kSlack;
        wanted += need.natural;
    }
    // Only a table too wide for the page needs to know its words.
    if (wanted > pt(kContentWidth)) {
        const TextMeasure headerMeasure(context.styles.tableHeader.font, context.device);
        const TextMeasure cellMeasure(context.styles.tableCell.font, context.device);
        for (size_t r = 0; r < grid.rows.size(); ++r)
            for (size_t i = 0; i < grid.rows[r]->size(); ++i) {
                const TextMeasure& measure = r == 0 ? headerMeasure : cellMeasure;
                const std::string& text = (*grid.rows[r])[i];
                const double word = measure.widths(QString::fromStdString(text)).widestWord;
                needs[i].widestWord = std::max(needs[i].widestWord, word + 2 * kCellPadX + kSlack);
                const bool numeric = i < grid.headed && table.numericColumns.count(i) > 0;
                if (r > 0 && (numeric || staysWhole(text)))
                    needs[i].whole = std::max(
                        needs[i].whole, grid.blocks[r][i]->naturalWidth() + 2 * kCellPadX + kSlack);
            }
    }

    grid.width = columnWidths(needs, pt(kContentWidth), kNarrowestBroken);
    double left = pt(kMarginLeft);
    for (size_t i = 0; i < grid.columns; ++i) {
        grid.left.push_back(left);
        left += grid.width[i];
        const bool numeric = i < grid.headed && table.numericColumns.count(i) > 0;
        grid.alignment.push_back(numeric ? Qt::AlignRight : Qt::AlignLeft);
    }
    return grid;
}

Row tableRow(const Grid& grid, size_t r) {
    Row row;
    row.left = pt(kMarginLeft);
    row.width = pt(kContentWidth);
    row.bottomRule = Rule{pt(0.5), kRule};
    for (size_t i = 0; i < grid.columns; ++i) {
        const std::shared_ptr<TextBlock>& block = grid.blocks[r][i];
        block->fit(std::max(grid.width[i] - 2 * kCellPadX, 0.0), grid.alignment[i]);
        row.cells.push_back(Cell{.left = grid.left[i],
                                 .width = grid.width[i],
                                 .padLeft = kCellPadX,
                                 .padRight = kCellPadX,
                                 .padTop = kCellPadY,
                                 .padBottom = kCellPadY,
                                 // Cells beyond the headers sit at the top left.
                                 .centred = i < grid.headed,
                                 .text = block});
    }
    return row;
}

}  // namespace

void addTableSection(PageFlow& flow, const DocumentTable& table, const LayoutContext& context) {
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
    const Grid grid = gridOf(table, context);
    if (grid.columns == 0) {
        if (title) flow.addRow(*title);
        return;
    }

    Row header = tableRow(grid, 0);
    header.fill = kAccent;
    std::vector<Row> body;
    body.reserve(grid.rows.size() - 1);
    for (size_t r = 1; r < grid.rows.size(); ++r) body.push_back(tableRow(grid, r));

    // The title and the header row never end a page alone.
    flow.keepTogether(titleHeight + header.height() + (body.empty() ? 0 : body.front().height()));
    if (title) flow.addRow(*title);
    flow.addRow(header);
    flow.setRepeatingHeader(header);
    for (const Row& row : body) flow.addRow(row);
    flow.setRepeatingHeader(std::nullopt);
}

}  // namespace medora::pdf
