/*
 * Builds a list of a fixed set of records and opens a record's detail page from it. The
 * constructor does all the work: it fills the model, installs the row delegate and fixes the
 * height to the row count. The context is captured by reference in the click handlers, so it must
 * outlive the view.
 */
#include "ui/records/record_rows_view.h"

#include "app/app_controller.h"
#include "ui/common/app_context.h"
#include "ui/records/record_detail_screen.h"
#include "ui/records/record_row_delegate.h"

namespace medora::ui {

RecordRowsView::RecordRowsView(AppContext& context, const TableDef& table,
                               std::shared_ptr<const RecordStore> snapshot,
                               std::vector<RecordPtr> rows, QWidget* parent)
    : QListView(parent) {
    setObjectName(QString::fromStdString("rows_" + table.key));
    setProperty("recordRows", true);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new RecordListModel(context.controller().definition(), table, this);
    // Counted before the rows are moved into the model, as the height below still needs the
    // number.
    const int count = int(rows.size());
    model_->setRows(std::move(snapshot), {}, std::move(rows));
    setModel(model_);
    auto* delegate = new RecordRowDelegate(context.theme(), table.icon, this);
    // The card around these rows draws the line under the last.
    delegate->setDividerUnderLast(false);
    setItemDelegate(delegate);
    // Three rows give 3 * 68 + 2 = 206. With both scroll bars off, rows set on the model later
    // would not change this height.
    setFixedHeight(count * RecordRowDelegate::kRowHeight + 2);
    connect(this, &QListView::activated, this, [this, &context](const QModelIndex& index) {
        // A row without a record opens nothing.
        if (RecordPtr record = model_->recordAt(index.row())) openRecordDetail(context, *record);
    });
    connect(this, &QListView::clicked, this, [this, &context](const QModelIndex& index) {
        if (RecordPtr record = model_->recordAt(index.row())) openRecordDetail(context, *record);
    });
}

void openRecordDetail(AppContext& context, const Record& record) {
    context.navigation().pushPage(new RecordDetailScreen(context, record.table, record.id));
}

}  // namespace medora::ui
