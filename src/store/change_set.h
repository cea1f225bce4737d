#pragma once
// What one change of the store did, as listeners, the storage backend and sync receive it:
// per table the ids inserted, updated and removed, and whether the settings or counters moved.
//
//   app.addListener([](const ChangeSet& changes) {
//       if (const TableChanges* orders = changes.table("orders")) refreshRows(orders->updated);
//   });

#include <string>
#include <string_view>
#include <vector>

namespace medora {

struct TableChanges {
    std::string table;
    std::vector<std::string> inserted;
    std::vector<std::string> updated;
    std::vector<std::string> removed;

    bool operator==(const TableChanges&) const = default;
};

struct ChangeSet {
    std::vector<TableChanges> tables;  // in the order they first changed
    bool settings = false;
    std::vector<std::string> counters;  // table keys whose counter moved
    // Every table was read anew (a load or a restore): a listener should rebuild, not patch.
    bool reloaded = false;

    bool empty() const { return tables.empty() && !settings && counters.empty() && !reloaded; }
    const TableChanges* table(std::string_view key) const;

    // Logging, in the order things happen: an insert then a remove of the same id cancel out,
    // an update after an insert stays an insert.
    void inserted(std::string_view table, std::string_view id);
    void updated(std::string_view table, std::string_view id);
    void removed(std::string_view table, std::string_view id);
    void counterMoved(std::string_view table);
    // Names the table even when nothing in it changed (it is written again all the same).
    TableChanges& touch(std::string_view table);

    bool operator==(const ChangeSet&) const = default;
};

}  // namespace medora
