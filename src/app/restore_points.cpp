/*
 * Saves the current records to a backup file before a restore replaces them, and clears out old
 * ones. restoreBackupKeepingPoint drives the sequence: choose a file, read and check it, keep the
 * current store, then replace it. The file names carry all the bookkeeping, since app id, time and
 * a counter in them decide which files belong to an app and which are oldest. keep relies on list
 * for that order when it prunes.
 */
#include "app/restore_points.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/app_controller.h"
#include "base/errors.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "store/backup_format.h"
#include "store/record_store.h"

namespace medora {

namespace {

constexpr std::string_view kJson = ".json";

// 20261216T174500Z, which sorts as time does.
std::string utcStamp(int64_t micros) {
    using namespace std::chrono;
    const sys_seconds now{duration_cast<seconds>(std::chrono::microseconds(micros))};
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

// The app id is part of the prefix, so apps sharing a data folder neither list nor prune each
// other's points.
std::string prefixOf(const AppDefinition& def) {
    return def.id + "-before-restore-";
}

// Names sort by time; a second point within the same second carries "-2", "-3" after the
// stamp, which must sort after the plain name.
std::string sortKey(const std::string& name) {
    return name.substr(0, name.size() - kJson.size());
}

}  // namespace

RestorePoints::RestorePoints(FileSystem& files, std::string dataFolder)
    : files_(files), folder_(joinPath(dataFolder, kFolderName)) {}

std::vector<std::string> RestorePoints::list(const AppDefinition& def) {
    std::vector<std::string> names;
    // Before the first restore point there is no folder, which counts as an empty list.
    if (files_.entryKind(folder_) != EntryKind::Folder) return names;
    const std::string prefix = prefixOf(def);
    for (std::string& name : files_.listFolder(folder_))
        if (name.size() > prefix.size() + kJson.size() && name.rfind(prefix, 0) == 0 &&
            name.ends_with(kJson))
            names.push_back(std::move(name));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return sortKey(a) < sortKey(b); });
    for (std::string& name : names) name = joinPath(folder_, name);
    return names;
}

std::string RestorePoints::keep(const AppDefinition& def, const RecordStore& store,
                                int64_t nowMicros) {
    std::string path;
    try {
        // The backup is built in memory before anything is written, so a failure there leaves no
        // folder or file behind.
        const std::string bytes = buildBackupJson(def, store);
        files_.createFolders(folder_);
        const std::string base = joinPath(folder_, prefixOf(def) + utcStamp(nowMicros));
        path = base + std::string(kJson);
        // Counts up until a name is free, so an existing point is not overwritten.
        for (int n = 2; files_.entryKind(path) != EntryKind::Missing; ++n)
            path = base + "-" + std::to_string(n) + std::string(kJson);
        files_.writeFileDurably(path, bytes);
    } catch (const std::exception& e) {
        throw UserError(translate(kRestorePointFailed) + " (" + e.what() + ")");
    }
    // Pruning is tidying: the restore point is on disk whatever happens here.
    try {
        std::vector<std::string> points = list(def);
        // The list is oldest first, so removal starts at the front: with 7 points and kKept = 5,
        // indexes 0 and 1 go. Adding to i instead of subtracting from the size avoids unsigned
        // wrap-around when there are fewer than five.
        for (size_t i = 0; i + kKept < points.size(); ++i) files_.removeFile(points[i]);
    } catch (const std::exception&) {
    }
    return path;
}

std::string restoredMessage(const std::string& restorePoint) {
    return translate(kRestoredKeepingPoint, {{"file", restorePoint}});
}

std::optional<std::string> restoreBackupKeepingPoint(AppController& app, FileDialogs& dialogs,
                                                     RestorePoints& points) {
    std::optional<ChosenFile> file = dialogs.openFile({"json"});
    if (!file) return std::nullopt;
    const AppDefinition& def = app.definition();
    // When the size is known, an oversized file is refused before it is read into memory.
    if (file->size && *file->size > maxBackupBytes(def))
        throw UserError(backupTooLargeMessage(def));
    std::string bytes = file->read();
    // Must come before keep: a file that is refused then neither creates a restore point nor
    // pushes out an older one. keep in turn must come before replaceAll, because it writes the
    // store that is about to be replaced.
    std::unique_ptr<RecordStore> restored = readBackup(def, app.clock(), bytes);
    const std::string kept = points.keep(def, app.store(), app.clock().nowMicros());
    app.replaceAll(std::move(restored));
    return restoredMessage(kept);
}

}  // namespace medora
