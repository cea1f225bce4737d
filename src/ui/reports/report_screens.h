#pragma once
// The Reports destination (one card per report of the definition) and the page of one report:
// its table as built when the page opened (print and export use that same table), "Print or
// save PDF" through the preview, and the CSV export through the save dialog.
//
// Keys on a report: Ctrl+P prints, Esc goes back.

#include <QAbstractTableModel>
#include <QTableView>

#include "model/definition.h"
#include "ui/common/page.h"

class QLabel;
class QPushButton;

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
    ReportTableModel(ReportTable table, MoneyFormat money, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool numeric(size_t column) const { return numeric_.at(column); }

private:
    ReportTable table_;
    MoneyFormat money_;
    std::vector<bool> numeric_;
};

class ReportTableView : public QTableView {
public:
    ReportTableView(ReportTable table, MoneyFormat money, QWidget* parent = nullptr);
};

class ReportScreen : public Page {
public:
    ReportScreen(AppContext& context, const ReportDef& report, QWidget* parent = nullptr);
    void print();
    void exportCsv();
    void close();
    const ReportTable& table() const { return table_; }

private:
    const ReportDef& report_;
    ReportTable table_;
};

}  // namespace medora::ui
