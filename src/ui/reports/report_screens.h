#pragma once
// The Reports destination (one card per report of the definition) and the page of one report:
// its table as built when the page opened (print and export use that same table), "Print or
// save PDF" through the preview, and the CSV export through the save dialog.
//
// A report reads the whole store: the page shows at once with a busy indicator, the table is
// built on a snapshot off the window's thread, and it shows when it arrives. A change of the
// store before then builds it again; once shown, it stays as built.
//
// Keys on a report: Ctrl+P prints, Esc goes back.

#include <QAbstractTableModel>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "model/definition.h"
#include "ui/common/page.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace medora::ui {

class ReportsScreen : public Page {
public:
    explicit ReportsScreen(AppContext& context, QWidget* parent = nullptr);
    void retranslate() override;
    void openReport(size_t index);

private:
    void fill();
    QWidget* cards_ = nullptr;
};

// A ReportTable as rows of formatted cells: numeric columns (a number in any row; the totals
// do not count) aligned to the end, the totals row in bold.
class ReportTableModel : public QAbstractTableModel {
public:
    ReportTableModel(std::shared_ptr<const ReportTable> table, MoneyFormat money,
                     QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool numeric(size_t column) const { return numeric_.at(column); }

private:
    std::shared_ptr<const ReportTable> table_;
    MoneyFormat money_;
    std::vector<bool> numeric_;
};

// For each column, the rows whose texts are the longest (by characters, the totals row as the
// last row): the view measures these alone for the column's width. Reads every cell, so the
// report screen finds them off the window's thread with the table.
using WidestRows = std::vector<std::vector<int>>;
WidestRows widestRows(const ReportTable& table, const MoneyFormat& money, size_t perColumn = 6);

// The table with one row height and column widths measured once on `widest` (found here when
// not given), so thousands of rows open without laying each out; it scrolls sideways when wider
// than the page.
class ReportTableView : public QTableView {
public:
    ReportTableView(std::shared_ptr<const ReportTable> table, MoneyFormat money,
                    QWidget* parent = nullptr, const WidestRows& widest = {});

private:
    void fitColumns(const ReportTable& table, const WidestRows& widest);
};

class ReportScreen : public Page {
public:
    ReportScreen(AppContext& context, const ReportDef& report, QWidget* parent = nullptr);
    void apply(const ChangeSet& changes) override;
    void print();
    void exportCsv();
    void close();
    // Empty until the report has been built.
    const ReportTable& table() const { return *table_; }
    bool ready() const { return ready_; }

private:
    void build();
    void showTable(std::shared_ptr<const ReportTable> table, const WidestRows& widest);
    void failed(const std::string& reason);

    const ReportDef& report_;
    std::shared_ptr<const ReportTable> table_;
    bool ready_ = false;
    uint64_t building_ = 0;
    QVBoxLayout* body_ = nullptr;
    QWidget* busy_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace medora::ui
