/*
 * Folds a run of store events into their net effect per table. Each logging call gets its table's
 * entry through touch and then moves the id between the three lists, which are searched linearly.
 * The result depends on calls arriving in the order the events happened.
 */
#include "store/change_set.h"

#include <algorithm>

namespace medora {

namespace {
bool drop(std::vector<std::string>& ids, std::string_view id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    ids.erase(it);
    return true;
}
bool holds(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

const TableChanges* ChangeSet::table(std::string_view key) const {
    for (const TableChanges& t : tables)
        if (t.table == key) return &t;
    return nullptr;
}

// The reference points into the tables vector: a later touch that adds a table may move it.
TableChanges& ChangeSet::touch(std::string_view key) {
    for (TableChanges& t : tables)
        if (t.table == key) return t;
    tables.push_back(TableChanges{std::string(key), {}, {}, {}});
    return tables.back();
}

void ChangeSet::inserted(std::string_view key, std::string_view id) {
    TableChanges& t = touch(key);
    // Removed and put back within one change: to the outside it was replaced.
    if (drop(t.removed, id))
        t.updated.emplace_back(id);
    else
        t.inserted.emplace_back(id);
}

void ChangeSet::updated(std::string_view key, std::string_view id) {
    TableChanges& t = touch(key);
    if (!holds(t.inserted, id) && !holds(t.updated, id)) t.updated.emplace_back(id);
}

void ChangeSet::removed(std::string_view key, std::string_view id) {
    TableChanges& t = touch(key);
    // The entry stays with empty lists, so after an insert and a remove empty() is still false.
    if (drop(t.inserted, id)) return;
    drop(t.updated, id);
    t.removed.emplace_back(id);
}

void ChangeSet::counterMoved(std::string_view key) {
    if (!holds(counters, key)) counters.emplace_back(key);
}

}  // namespace medora
