#include "store/json_folder_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/errors.h"
#include "base/json.h"
#include "l10n/translate.h"
#include "platform/file_system.h"
#include "store/record_codec.h"
#include "store/record_store.h"
#include "store/storage_texts.h"

namespace medora {

namespace {
const std::string kSettings = "settings";
const std::string kCounters = "counters";
constexpr size_t kMaxJournalBytes = 1 << 20;

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// 20261216T174500Z
std::string utcStamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

// A path beside `path` that nothing occupies yet.
std::string freeAsidePath(FileSystem& files, const std::string& path, const char* kind) {
    const std::string base = path + "." + kind + "-" + utcStamp();
    std::string candidate = base;
    for (int n = 2; files.entryKind(candidate) != EntryKind::Missing; ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
           name != "..";
}

bool isTemporaryName(const std::string& name) {
    return name.find(".tmp-") != std::string::npos;
}

std::string whatOf(const std::string& name) {
    if (name == kSettings) return "the settings";
    if (name == kCounters) return "the counters";
    return "the records of " + name;
}

}  // namespace

JsonFolderBackend::JsonFolderBackend(FileSystem& files, std::string appId,
                                     std::optional<std::string> explicitFolder)
    : folder_(files, std::move(appId), std::move(explicitFolder)) {}

std::string JsonFolderBackend::logicalName(const std::string& name) const {
    return name + ".json";
}

void JsonFolderBackend::recover() {
    FileSystem& files = folder_.files();
    const std::string& dir = folder_.folderPath();
    const std::string journal = joinPath(dir, kJournal);
    if (files.entryKind(journal) != EntryKind::Missing) {
        ReadResult r = files.readFile(journal, kMaxJournalBytes, false);
        std::optional<Value> parsed;
        if (r.status == ReadStatus::Ok) parsed = readJson(r.bytes);
        const Value* renames =
            parsed && parsed->isMap() ? parsed->asMap().find("renames") : nullptr;
        if (renames && renames->isList()) {
            for (const Value& pair : renames->asList()) {
                if (!pair.isList() || pair.asList().size() != 2) continue;
                const Value& from = pair.asList()[0];
                const Value& to = pair.asList()[1];
                if (!from.isText() || !to.isText()) continue;
                const std::string tmp(from.asText()), target(to.asText());
                // Only a temporary of the very file it replaces, inside this folder.
                if (!isPlainName(tmp) || !isPlainName(target) ||
                    tmp.rfind(target + ".tmp-", 0) != 0)
                    continue;
                if (files.entryKind(joinPath(dir, tmp)) == EntryKind::Regular)
                    files.renameFile(joinPath(dir, tmp), joinPath(dir, target));
            }
            files.syncFolder(dir);
        }
        files.removeFile(journal);
    }
    // What is left are temporaries of saves that never reached their journal.
    for (const std::string& name : files.listFolder(dir))
        if (isTemporaryName(name)) files.removeFile(joinPath(dir, name));
}

void JsonFolderBackend::keepAside(const std::string& name, const std::string& reason,
                                  const std::string& what) {
    FileSystem& files = folder_.files();
    const std::string path = folder_.pathOf(logicalName(name));
    const std::string aside = freeAsidePath(files, path, "unreadable");
    const std::string table = name == kSettings || name == kCounters ? "" : name;
    try {
        files.renameFile(path, aside);
        files.syncFolder(folder_.folderPath());
        notices_.push_back({storage_texts::kUnreadableKeptAside,
                            {{"file", path}, {"reason", reason}, {"aside", aside}, {"what", what}},
                            aside,
                            table});
    } catch (const WriteError&) {
        blocked_.insert(name);
        notices_.push_back({storage_texts::kUnreadableNotMoved,
                            {{"file", path}, {"reason", reason}, {"what", what}},
                            path,
                            table});
    }
}

// The file's text when it can be read; an unreadable one is kept aside and reported.
std::optional<std::string> JsonFolderBackend::readChecked(const std::string& name,
                                                          const std::string& what) {
    DataFileRead r = folder_.readData(logicalName(name));
    // An empty file holds nothing to lose; it reads as absent.
    if (r.state == DataFileRead::State::Ok && r.text.empty()) return std::nullopt;
    if (r.state == DataFileRead::State::Ok) return std::move(r.text);
    if (r.state == DataFileRead::State::Unreadable) keepAside(name, r.reason, what);
    return std::nullopt;
}

void JsonFolderBackend::load(RecordStore& into, const std::vector<std::string>& tables) {
    notices_.clear();
    keep_.clear();
    blocked_.clear();
    recover();
    auto readObject = [&](const std::string& name) -> std::optional<Value> {
        std::optional<std::string> text = readChecked(name, whatOf(name));
        if (!text) return std::nullopt;
        std::optional<Value> value = readJson(*text);
        if (!value || !value->isMap()) {
            keepAside(name, value ? "it is not a JSON object" : "it is not valid JSON",
                      whatOf(name));
            return std::nullopt;
        }
        return value;
    };
    if (auto settings = readObject(kSettings)) into.setSettings(std::move(settings->asMap()));
    if (auto counters = readObject(kCounters)) decodeCounters(counters->asMap(), into);
    for (const std::string& table : tables) {
        std::optional<std::string> text = readChecked(table, whatOf(table));
        if (!text) continue;
        size_t elements = 0;
        std::optional<RecordBatch> batch = decodeTable(table, *text, &elements);
        if (!batch) {
            // Which of the two it is only matters on this rare path, so it is learnt only here.
            keepAside(
                table,
                readJson(*text) ? "it is not a JSON array of records" : "it is not valid JSON",
                whatOf(table));
            continue;
        }
        into.insertBatch(std::move(*batch), false);
        const size_t dropped = elements - into.countOf(table);
        if (dropped == 0) continue;
        const std::string path = folder_.pathOf(logicalName(table));
        Kept kept{std::move(*text), freeAsidePath(folder_.files(), path, "dropped")};
        notices_.push_back(
            {storage_texts::kDroppedRecords,
             {{"n", std::to_string(dropped)}, {"file", path}, {"aside", kept.asidePath}},
             kept.asidePath});
        keep_[table] = std::move(kept);
    }
    // The parser's buffers keep the size of the largest file; the store needs none of it.
    releaseJsonParserBuffers();
}

SaveOutcome JsonFolderBackend::writeAll(const std::vector<std::string>& names,
                                        const RecordStore& snapshot) {
    SaveOutcome outcome;
    if (names.empty()) return outcome;
    FileSystem& files = folder_.files();
    struct Planned {
        std::string name;
        std::string path;
        std::string bytes;
        std::string tmp;
    };
    std::vector<Planned> plan;
    try {
        // Everything is encoded before anything is written: a table over the limit refuses the
        // whole save.
        for (const std::string& name : names) {
            Planned p{name, folder_.pathOf(logicalName(name)), {}, {}};
            if (name == kSettings)
                p.bytes = writeJson(Value(snapshot.settings()));
            else if (name == kCounters)
                p.bytes = writeJson(Value(snapshot.counters()));
            else
                p.bytes = encodeTable(snapshot.recordsOf(name));
            if (p.bytes.size() > DataFolder::kMaxFileBytes) {
                outcome.refusal = translate(storage_texts::kTableFull, {{"what", name}});
                outcome.detail = "document too large";
                return outcome;
            }
            if (blocked_.count(name))
                throw WriteError("an unreadable " + p.path + " could not be moved aside");
            plan.push_back(std::move(p));
        }
        const std::string& dir = folder_.folderPath();
        // A journal left by a save whose renames failed is finished first.
        if (files.entryKind(joinPath(dir, kJournal)) != EntryKind::Missing) recover();
        for (const Planned& p : plan) {
            auto kept = keep_.find(p.name);
            if (kept == keep_.end()) continue;
            files.writeFileDurably(kept->second.asidePath, kept->second.bytes);
            keep_.erase(kept);
        }
        try {
            for (Planned& p : plan) p.tmp = files.writeTemporary(p.path, p.bytes);
        } catch (const WriteError&) {
            for (const Planned& p : plan)
                if (!p.tmp.empty()) files.removeFile(p.tmp);
            throw;
        }
        if (plan.size() > 1) {
            std::string journal = "{\"renames\":[";
            for (size_t i = 0; i < plan.size(); ++i) {
                if (i) journal += ',';
                journal += '[';
                writeJson(Value(fileNameOf(plan[i].tmp)), journal);
                journal += ',';
                writeJson(Value(fileNameOf(plan[i].path)), journal);
                journal += ']';
            }
            journal += "]}";
            const std::string path = joinPath(dir, kJournal);
            std::string tmp;
            try {
                tmp = files.writeTemporary(path, journal);
                files.renameFile(tmp, path);
            } catch (const WriteError&) {
                if (!tmp.empty()) files.removeFile(tmp);
                for (const Planned& p : plan) files.removeFile(p.tmp);
                throw;
            }
            // From here on the save counts: the journal is on disk before any file changes.
            files.syncFolder(dir);
            outcome.committed = true;
        }
        for (const Planned& p : plan) files.renameFile(p.tmp, p.path);
        files.syncFolder(dir);
        if (plan.size() > 1) files.removeFile(joinPath(dir, kJournal));
    } catch (const WriteError& e) {
        outcome.unsaved = names;
        outcome.detail = e.what();
    }
    return outcome;
}

SaveOutcome JsonFolderBackend::save(const ChangeSet& changes, const RecordStore& snapshot) {
    std::vector<std::string> own;
    for (const TableChanges& table : changes.tables) addOnce(own, table.table);
    if (changes.settings) addOnce(own, kSettings);
    if (!changes.counters.empty()) addOnce(own, kCounters);
    std::vector<std::string> names = pending_;
    for (const std::string& name : own) addOnce(names, name);
    SaveOutcome outcome = writeAll(names, snapshot);
    if (outcome.refused()) return outcome;  // nothing written; earlier names still pending
    if (!outcome.ok() && !pending_.empty()) {
        // A file left over from an earlier failure must not hold back this change.
        SaveOutcome alone = writeAll(own, snapshot);
        if (alone.refused()) return alone;
        if (alone.ok()) {
            outcome.unsaved = pending_;
            return outcome;
        }
    }
    pending_ = outcome.unsaved;
    return outcome;
}

}  // namespace medora
