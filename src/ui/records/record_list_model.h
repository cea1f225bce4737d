#pragma once
// The rows of a table's list over one snapshot of the store: which records pass the filter and
// the search is decided once (off the GUI thread for a new query), a row's title, summary and
// badge only when the view asks for them, so 30,000 orders cost nothing up front.
//
// A change of the store patches the rows in place (apply): records inserted, updated or removed
// are checked against the query one by one and rows are inserted, updated or removed, so the
// view keeps its selection, scroll position and current row.

#include <QAbstractListModel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/record_rows.h"
#include "model/definition.h"
#include "store/change_set.h"
#include "store/record_store.h"

namespace medora::ui {

struct ListQuery {
    std::string search;  // as typed, not trimmed
    std::string filter;  // a choice option; empty keeps all
    bool operator==(const ListQuery&) const = default;
};

class RecordListModel : public QAbstractListModel {
public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kTitleRole = Qt::UserRole + 2;
    static constexpr int kSummaryRole = Qt::UserRole + 3;
    static constexpr int kBadgeLabelRole = Qt::UserRole + 4;  // translated; empty when none
    static constexpr int kBadgeToneRole = Qt::UserRole + 5;   // int(Tone)

    RecordListModel(const AppDefinition& definition, const TableDef& table,
                    QObject* parent = nullptr);

    // Rows worked out elsewhere for `query` over `snapshot` (listRecords).
    void setRows(std::shared_ptr<const RecordStore> snapshot, ListQuery query,
                 std::vector<RecordPtr> rows);
    // Patches the rows after a change, `snapshot` being the store with the change in it.
    void apply(std::shared_ptr<const RecordStore> snapshot, const ChangeSet& changes);

    const ListQuery& query() const { return query_; }
    bool ready() const { return snapshot_ != nullptr; }
    int rowOf(const std::string& id) const;
    RecordPtr recordAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    bool passes(const Record& record, const std::string& lowerSearch) const;
    const RecordRowText& rowText(int row) const;

    const AppDefinition& definition_;
    const TableDef& table_;
    std::shared_ptr<const RecordStore> snapshot_;
    ListQuery query_;
    std::vector<RecordPtr> rows_;
    // The last row worked out, since a view asks for several roles of one row in a row.
    mutable std::optional<std::pair<const Record*, RecordRowText>> cached_;
};

}  // namespace medora::ui
