#include "ui/records/record_list_model.h"

#include <algorithm>
#include <unordered_set>

#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "store/record.h"

namespace medora::ui {

RecordListModel::RecordListModel(const AppDefinition& definition, const TableDef& table,
                                 QObject* parent)
    : QAbstractListModel(parent), definition_(definition), table_(table) {}

void RecordListModel::setRows(std::shared_ptr<const RecordStore> snapshot, ListQuery query,
                              std::vector<RecordPtr> rows) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    query_ = std::move(query);
    rows_ = std::move(rows);
    cached_.reset();
    endResetModel();
}

bool RecordListModel::passes(const Record& record, const std::string& lowerSearch) const {
    if (!query_.filter.empty())
        if (const FieldDef* field = filterFieldOf(table_))
            if (textOf(record, field->key) != query_.filter) return false;
    return lowerSearch.empty() ||
           matchesSearch(definition_, *snapshot_, table_, record, lowerSearch);
}

void RecordListModel::apply(std::shared_ptr<const RecordStore> snapshot, const ChangeSet& changes) {
    if (!snapshot_) return;  // the first rows are still being worked out
    cached_.reset();
    const TableChanges* mine = changes.table(table_.key);
    snapshot_ = std::move(snapshot);
    if (mine) {
        std::unordered_set<std::string> touched(mine->inserted.begin(), mine->inserted.end());
        touched.insert(mine->updated.begin(), mine->updated.end());
        touched.insert(mine->removed.begin(), mine->removed.end());
        std::unordered_set<std::string> shown;
        shown.reserve(rows_.size());
        for (const RecordPtr& r : rows_) shown.insert(r->id);
        // The rows as they are now, in list order: a record the change touched is checked
        // against the query again; any other keeps its place in or out of the list.
        const std::string lowerSearch = lowerCaseText(query_.search);
        std::vector<RecordPtr> next;
        next.reserve(rows_.size() + mine->inserted.size());
        const auto consider = [&](const RecordPtr& r) {
            if (touched.count(r->id) ? passes(*r, lowerSearch) : shown.count(r->id) > 0)
                next.push_back(r);
        };
        const RecordList all = snapshot_->recordsOf(table_.key);
        if (table_.newestFirst)
            for (auto it = all.end(); it != all.begin();) consider(*--it);
        else
            for (const RecordPtr& r : all) consider(r);

        // Removed rows first, from the end; then the rows left are in the order of `next`,
        // and the new ones go in where they belong.
        std::unordered_set<std::string> kept;
        kept.reserve(next.size());
        for (const RecordPtr& r : next) kept.insert(r->id);
        for (int row = int(rows_.size()) - 1; row >= 0;) {
            if (kept.count(rows_[size_t(row)]->id)) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !kept.count(rows_[size_t(first - 1)]->id)) --first;
            beginRemoveRows({}, first, row);
            rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
            endRemoveRows();
            row = first - 1;
        }
        for (size_t i = 0; i < next.size();) {
            if (i < rows_.size() && rows_[i]->id == next[i]->id) {
                rows_[i] = next[i];
                ++i;
                continue;
            }
            size_t end = i;
            while (end < next.size() && !shown.count(next[end]->id)) ++end;
            if (end == i) ++end;  // cannot happen while both keep store order; stay safe
            beginInsertRows({}, int(i), int(end) - 1);
            rows_.insert(rows_.begin() + long(i), next.begin() + long(i), next.begin() + long(end));
            endInsertRows();
            i = end;
        }
    }
    // A row shows titles of other tables' records (a patient's name on an order) and stats
    // computed over them, so every row is asked again; the view only paints those it shows.
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

int RecordListModel::rowOf(const std::string& id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->id == id) return int(i);
    return -1;
}

RecordPtr RecordListModel::recordAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

const RecordRowText& RecordListModel::rowText(int row) const {
    const Record* record = rows_[size_t(row)].get();
    if (!cached_ || cached_->first != record)
        cached_.emplace(record, recordRow(definition_, *snapshot_, *record));
    return cached_->second;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    switch (role) {
        case kIdRole:
            return QString::fromStdString(rows_[size_t(index.row())]->id);
        case kTitleRole:
            return QString::fromStdString(rowText(index.row()).title);
        case kSummaryRole:
            return QString::fromStdString(rowText(index.row()).summary);
        case Qt::DisplayRole: {
            const RecordRowText& row = rowText(index.row());
            return QString::fromStdString(row.summary.empty() ? row.title
                                                              : row.title + "\n" + row.summary);
        }
        case kBadgeLabelRole: {
            const RecordRowText& row = rowText(index.row());
            return row.badge ? QString::fromStdString(translate(row.badge->label)) : QString();
        }
        case kBadgeToneRole: {
            const RecordRowText& row = rowText(index.row());
            return row.badge ? int(row.badge->tone) : -1;
        }
        default:
            return {};
    }
}

}  // namespace medora::ui
