#pragma once
// A table's records as list rows over one snapshot: the title and summary of a row are worked
// out only when the view asks for them, so a table of 30,000 orders costs nothing up front.

#include <QAbstractListModel>
#include <memory>
#include <vector>

#include "model/definition.h"
#include "store/record_store.h"

namespace medora::ui {

class RecordListModel : public QAbstractListModel {
public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    RecordListModel(const AppDefinition& definition, QObject* parent = nullptr)
        : QAbstractListModel(parent), definition_(definition) {}
    void setRows(std::shared_ptr<const RecordStore> snapshot, std::vector<RecordPtr> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const AppDefinition& definition_;
    std::shared_ptr<const RecordStore> snapshot_;
    std::vector<RecordPtr> rows_;
};

}  // namespace medora::ui
