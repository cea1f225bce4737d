/*
 * Serves a table's records to a list view, holding the rows together with the snapshot that their
 * text is worked out from.
 */
#include "ui/pages/record_list_model.h"

#include "app/record_rows.h"

namespace medora::ui {

void RecordListModel::setRows(std::shared_ptr<const RecordStore> snapshot,
                              std::vector<RecordPtr> rows) {
    // Both members change inside one reset, so the view never pairs new rows with the old
    // snapshot.
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_ = std::move(rows);
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Record& record = *rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        const RecordRowText row = recordRow(definition_, *snapshot_, record);
        QString text = QString::fromStdString(row.title);
        // A record without a summary stays on one line.
        if (!row.summary.empty()) text += "\n" + QString::fromStdString(row.summary);
        return text;
    }
    if (role == kIdRole) return QString::fromStdString(record.id);
    return {};
}

}  // namespace medora::ui
