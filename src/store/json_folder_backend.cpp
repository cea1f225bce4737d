/*
 * Stores the settings, the counters and each table as a JSON file of its own, and makes a change
 * to several of them count as one. writeAll writes temporaries beside the targets, lists their
 * renames in a journal, performs them and removes the journal; recover finishes a journal left
 * behind. A writer's load runs recover first, while a read-only load changes nothing and looks
 * through the journal with journalView. Loading also notes what a later save must not overwrite,
 * in blocked_ and keep_, and save carries the names of failed files over in pending_.
 */
#include "store/json_folder_backend.h"

#include <algorithm>
#include <charconv>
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
// A reader that finds the files changed while it read them reads them again; a save takes
// moments, so a folder that keeps changing through this many reads is refused.
constexpr int kSnapshotTries = 20;
constexpr std::string_view kMarkHead = "[\"lastNumber\",";

// The last number a table file carries: its final element ["lastNumber",N], as written below.
std::optional<int64_t> lastNumberMark(std::string_view text) {
    // In [{"id":"a"},["lastNumber",7]] the text ends with the bracket of the mark and that of the
    // table. A table without a mark ends with its last record's brace and one bracket, so it is
    // turned away here without a search.
    if (!text.ends_with("]]")) return std::nullopt;
    const size_t close = text.size() - 2;
    const size_t head = text.rfind(kMarkHead, close);
    if (head == std::string_view::npos || head == 0 ||
        (text[head - 1] != ',' && text[head - 1] != '['))
        return std::nullopt;
    // The number has to fill the whole space up to the inner bracket: 7 is taken, while 7.5, a
    // trailing blank, a negative or an overflowing number means no mark.
    const char* first = text.data() + head + kMarkHead.size();
    const char* last = text.data() + close;
    int64_t n = 0;
    auto [end, error] = std::from_chars(first, last, n);
    if (error != std::errc() || end != last || n < 0) return std::nullopt;
    return n;
}

// Expects a complete array and reopens it by dropping its last bracket. An empty table has only
// "[" left and gets no comma, so [] with 7 becomes [["lastNumber",7]].
void appendMark(std::string& table, int64_t last) {
    table.pop_back();
    if (table.size() > 1) table += ',';
    table += kMarkHead;
    table += std::to_string(last);
    table += "]]";
}

// Keeps the order in which names first came. A name listed twice would make writeAll plan two
// temporaries for one path.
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
    // Two files set aside within the same second would share a stamp, so the second gets "-2", the
    // next "-3". The path is only looked up, not created.
    const std::string base = path + "." + kind + "-" + utcStamp();
    std::string candidate = base;
    for (int n = 2; files.entryKind(candidate) != EntryKind::Missing; ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

// Names read from the journal are joined to the folder's path; a separator or ".." in one would
// lead out of the folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
           name != "..";
}

bool allDigits(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exactly the names FileSystem::writeTemporary gives beside one of our files:
// <name>.tmp-<process>-<sequence>-<random>.
bool isTemporaryName(const std::string& name) {
    // The last ".tmp-" counts, so the part before it may contain the same characters itself.
    const size_t at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return false;
    const std::string_view base(name.data(), at);
    const bool plain = ((base[0] >= 'a' && base[0] <= 'z') || (base[0] >= '0' && base[0] <= '9')) &&
                       std::all_of(base.begin(), base.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                                  c == '_' || c == '-';
                       });
    std::string_view rest = std::string_view(name).substr(at + 5);
    // The first two numbers must each end at a dash and the third runs to the end:
    // "settings.json.tmp-41-2-77" passes, "settings.json.tmp-41-2" lacks a dash after the 2 and
    // fails.
    for (int part = 0; part < 3; ++part) {
        const size_t dash = part < 2 ? rest.find('-') : rest.size();
        if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash))) return false;
        // The last part has no dash after it, so the step is cut to what is left; remove_prefix
        // must not go past the end.
        rest.remove_prefix(std::min(rest.size(), dash + 1));
    }
    return plain;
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

// Brings the folder to the state the last journalled save meant, then clears leftover temporaries.
// It deletes and renames files, so only a writer may run it. The sweep has to follow the renames,
// because until then a temporary may be the sole copy of a stored change. Running it again after
// an interruption is fine: pairs already renamed are passed over.
void JsonFolderBackend::recover() {
    FileSystem& files = folder_.files();
    const std::string& dir = folder_.folderPath();
    const std::string journal = joinPath(dir, kJournal);
    const EntryKind journalKind = files.entryKind(journal);
    if (journalKind != EntryKind::Missing && journalKind != EntryKind::Regular)
        throw UserError(translate(storage_texts::kNotAFile, {{"file", journal}}));
    if (journalKind == EntryKind::Regular) {
        ReadResult r = files.readFile(journal, kMaxJournalBytes, false);
        std::optional<Value> parsed;
        if (r.status == ReadStatus::Ok) parsed = readJson(r.bytes);
        const Value* renames =
            parsed && parsed->isMap() ? parsed->asMap().find("renames") : nullptr;
        if (renames && renames->isList()) {
            // Entries are judged one by one, and a malformed pair is passed over without stopping
            // the others.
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
                // A temporary that is gone was renamed by an earlier run, and its target already
                // has the new contents.
                if (files.entryKind(joinPath(dir, tmp)) == EntryKind::Regular)
                    files.renameFile(joinPath(dir, tmp), joinPath(dir, target));
            }
            // The renames must be on disk before the journal goes; in the other order a crash
            // could lose both the renames and the list needed to repeat them.
            files.syncFolder(dir);
        }
        files.removeFile(journal);
    }
    // What is left are temporaries of saves that never reached their journal.
    for (const std::string& name : files.listFolder(dir))
        if (isTemporaryName(name) && files.entryKind(joinPath(dir, name)) == EntryKind::Regular)
            files.removeFile(joinPath(dir, name));
}

bool JsonFolderBackend::journalPending() {
    return folder_.files().entryKind(joinPath(folder_.folderPath(), kJournal)) ==
           EntryKind::Regular;
}

// The reader's counterpart of recover: it applies the same tests to each pair but moves nothing,
// and returns where the new contents lie. The pair "patients.json.tmp-4-1-9", "patients.json"
// gives an entry from "patients.json" to the full path of that temporary. Without a usable journal
// the map is empty and the files are read under their own names.
std::map<std::string, std::string> JsonFolderBackend::journalView() {
    std::map<std::string, std::string> view;
    FileSystem& files = folder_.files();
    const std::string& dir = folder_.folderPath();
    ReadResult r = files.readFile(joinPath(dir, kJournal), kMaxJournalBytes, false);
    if (r.status != ReadStatus::Ok) return view;
    std::optional<Value> parsed = readJson(r.bytes);
    const Value* renames = parsed && parsed->isMap() ? parsed->asMap().find("renames") : nullptr;
    if (!renames || !renames->isList()) return view;
    for (const Value& pair : renames->asList()) {
        if (!pair.isList() || pair.asList().size() != 2 || !pair.asList()[0].isText() ||
            !pair.asList()[1].isText())
            continue;
        const std::string tmp(pair.asList()[0].asText()), target(pair.asList()[1].asText());
        if (!isPlainName(tmp) || !isPlainName(target) || tmp.rfind(target + ".tmp-", 0) != 0)
            continue;
        // A temporary already renamed is the file at its target now.
        if (files.entryKind(joinPath(dir, tmp)) == EntryKind::Regular)
            view[target] = joinPath(dir, tmp);
    }
    return view;
}

// load compares two of these lists taken around its reads, so the order must stay fixed. The
// journal comes in too, because a save over several files is stored as soon as its journal stands,
// before any of those files changes.
std::vector<std::string> JsonFolderBackend::stamps(const std::vector<std::string>& tables) {
    FileSystem& files = folder_.files();
    std::vector<std::string> out{files.fileStamp(joinPath(folder_.folderPath(), kJournal)),
                                 files.fileStamp(folder_.pathOf(logicalName(kSettings))),
                                 files.fileStamp(folder_.pathOf(logicalName(kCounters)))};
    for (const std::string& table : tables)
        out.push_back(files.fileStamp(folder_.pathOf(logicalName(table))));
    return out;
}

// Moves an unreadable file out of the way so that a later save under its name does not overwrite
// it. If the move fails, the name goes into blocked_, and both refusal and writeAll then decline
// to write that file; the notice points to the original path instead of the new one.
void JsonFolderBackend::keepAside(const std::string& name, const std::string& reason,
                                  const std::string& what) {
    FileSystem& files = folder_.files();
    const std::string path = folder_.pathOf(logicalName(name));
    const std::string aside = freeAsidePath(files, path, "unreadable");
    // Settings and counters are no tables, so their notices carry no table name.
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

// The file's text when it can be read; an unreadable one is noted, to be kept aside once all
// files are read. One the system refuses to read now stops the load before anything moved.
std::optional<std::string> JsonFolderBackend::readChecked(
    const std::string& name, const std::string& what,
    const std::map<std::string, std::string>& view) {
    const std::string logical = logicalName(name);
    // The view is keyed by bare file name, as in the journal. On a hit the temporary's path goes
    // along, since the file under its own name still has the contents from before the save.
    auto replaced = view.find(fileNameOf(folder_.pathOf(logical)));
    DataFileRead r = folder_.readData(logical, replaced == view.end() ? "" : replaced->second);
    // An empty file holds nothing to lose; it reads as absent.
    if (r.state == DataFileRead::State::Ok && r.text.empty()) return std::nullopt;
    if (r.state == DataFileRead::State::Ok) return std::move(r.text);
    if (r.state == DataFileRead::State::Refused)
        throw UserError(translate(storage_texts::kReadRefused,
                                  {{"file", folder_.pathOf(logical)}, {"reason", r.reason}}));
    if (r.state == DataFileRead::State::Unreadable) unreadable_.push_back({name, r.reason, what});
    return std::nullopt;
}

// Both limits must agree: sizes_ refuses a change before it goes live, and writeAll checks the
// encoded bytes once more before writing.
void JsonFolderBackend::setMaxFileBytes(size_t bytes) {
    maxFileBytes_ = bytes;
    sizes_.setLimit(bytes);
}

// A writer finishes any journal, loads straight into the given store and moves unreadable files
// aside only after all files were read. A reader cannot hold the files still, so it loads into a
// fresh store and hands that over only if no stamp changed meanwhile. When a writer's load throws,
// the given store may be partly filled; a reader's is left untouched.
void JsonFolderBackend::load(RecordStore& into, const std::vector<std::string>& tables) {
    // The sizes belong to the store being replaced; prepareChecks or the next change learns them
    // anew.
    sizes_.forget();
    tables_ = tables;
    // Runs before each attempt, so notices and marks from a discarded read do not mix with those
    // of the next.
    auto reset = [&] {
        notices_.clear();
        keep_.clear();
        blocked_.clear();
        unreadable_.clear();
        marks_.clear();
    };
    if (!readOnly_) {
        reset();
        recover();
        // No view is needed here, because recover has already put the journal's temporaries in
        // place.
        loadOnce(into, tables, {});
        for (const Unreadable& u : unreadable_) keepAside(u.name, u.reason, u.what);
        unreadable_.clear();
        return;
    }
    for (int attempt = 0; attempt < kSnapshotTries; ++attempt) {
        reset();
        // Taken before the journal is looked at; a save that starts between the two then shows up
        // as a difference below.
        const std::vector<std::string> before = stamps(tables);
        RecordStore fresh(into.clock());
        loadOnce(fresh, tables, journalView());
        if (stamps(tables) != before) continue;
        into = std::move(fresh);
        for (const Unreadable& u : unreadable_) {
            const std::string path = folder_.pathOf(logicalName(u.name));
            notices_.push_back({storage_texts::kUnreadableLeft,
                                {{"file", path}, {"reason", u.reason}, {"what", u.what}},
                                path,
                                u.name == kSettings || u.name == kCounters ? "" : u.name});
        }
        // Nothing is rewritten by a reader, so nothing needs copying aside either.
        keep_.clear();
        return;
    }
    throw UserError(translate(storage_texts::kFolderKeptChanging));
}

// Reads every file once and records problems without moving anything, which leaves the choice to
// load: a writer sets files aside, a reader only reports them. Counters come before the tables
// because a table's own mark may have to raise its counter.
void JsonFolderBackend::loadOnce(RecordStore& into, const std::vector<std::string>& tables,
                                 const std::map<std::string, std::string>& view) {
    auto readObject = [&](const std::string& name) -> std::optional<Value> {
        std::optional<std::string> text = readChecked(name, whatOf(name), view);
        if (!text) return std::nullopt;
        std::optional<Value> value = readJson(*text);
        // Valid JSON of another shape, such as a list, is as unusable as broken text here, and
        // only the reason given differs.
        if (!value || !value->isMap()) {
            unreadable_.push_back(
                {name, value ? "it is not a JSON object" : "it is not valid JSON", whatOf(name)});
            return std::nullopt;
        }
        return value;
    };
    if (auto settings = readObject(kSettings)) into.setSettings(std::move(settings->asMap()));
    if (auto counters = readObject(kCounters)) decodeCounters(counters->asMap(), into);
    for (const std::string& table : tables) {
        std::optional<std::string> text = readChecked(table, whatOf(table), view);
        if (!text) continue;
        size_t elements = 0;
        std::optional<RecordBatch> batch = decodeTable(table, *text, &elements);
        if (!batch) {
            // Which of the two it is only matters on this rare path, so it is learnt only here.
            unreadable_.push_back(
                {table,
                 readJson(*text) ? "it is not a JSON array of records" : "it is not valid JSON",
                 whatOf(table)});
            continue;
        }
        into.insertBatch(std::move(*batch), false);
        // The higher of the two numbers wins: with a counter of 9 and a mark of 12 the counter
        // becomes 12, while a counter of 15 stays. A missing counter counts as -1, so that a mark
        // of 0 is taken over too.
        if (std::optional<int64_t> mark = lastNumberMark(*text)) {
            // The mark is an element of the array but no record; left in the count, it would pass
            // for a dropped one.
            --elements;
            marks_[table] = *mark;
            if (into.counter(table).value_or(-1) < *mark) into.setCounter(table, *mark);
        }
        // With 10 elements, one of them the mark, and 7 records stored, 2 were dropped. The store
        // must hold no records of this table beforehand, or the subtraction goes wrong.
        const size_t dropped = elements - into.countOf(table);
        if (dropped == 0) continue;
        const std::string path = folder_.pathOf(logicalName(table));
        // The original text stays in memory and is written to this path only when the table is
        // about to be rewritten, since until then the file itself still has the dropped records.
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

// Writes the named files from one snapshot, all or none. The order is what protects the data:
// encode and check, finish an old journal, save the dropped records, write temporaries, write the
// journal, rename. Going over the size limit gives a refusal with nothing written; a WriteError
// reaching the outer handler reports all the names as unsaved.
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
            // Only tables with a counter get a mark. It is added before the size check, so its
            // bytes count towards the limit.
            if (name != kSettings && name != kCounters)
                if (std::optional<int64_t> last = snapshot.counter(name))
                    appendMark(p.bytes, *last);
            if (p.bytes.size() > maxFileBytes_) {
                outcome.refusal = translate(storage_texts::kTableFull, {{"what", name}});
                outcome.detail = "document too large";
                return outcome;
            }
            // Thrown during planning, so not even the other files of this save are touched.
            if (blocked_.count(name))
                throw WriteError("an unreadable " + p.path + " could not be moved aside");
            plan.push_back(std::move(p));
        }
        // The old journal has to be finished before new temporaries exist: recover ends by
        // deleting the temporaries it finds, and would take this save's along. It would also
        // rename older contents over newer ones if it ran later.
        const std::string& dir = folder_.folderPath();
        // A journal left by a save whose renames failed is finished first.
        if (files.entryKind(joinPath(dir, kJournal)) != EntryKind::Missing) recover();
        // The copy has to be on disk before the rename below replaces the only file that still has
        // the dropped records. The entry is erased after the write, so a failed copy is tried
        // again by the next save.
        for (const Planned& p : plan) {
            auto kept = keep_.find(p.name);
            if (kept == keep_.end()) continue;
            files.writeFileDurably(kept->second.asidePath, kept->second.bytes);
            keep_.erase(kept);
        }
        try {
            for (Planned& p : plan) p.tmp = files.writeTemporary(p.path, p.bytes);
        } catch (const WriteError&) {
            // Files that had no turn yet have an empty tmp and are skipped; the rethrow leads to
            // the outer handler.
            for (const Planned& p : plan)
                if (!p.tmp.empty()) files.removeFile(p.tmp);
            throw;
        }
        // A single file needs no journal, because its one rename puts either the old or the new
        // contents in place. Several renames can be cut off halfway, and then the list tells
        // recover which remain.
        if (plan.size() > 1) {
            std::string journal = "{\"renames\":[";
            for (size_t i = 0; i < plan.size(); ++i) {
                if (i) journal += ',';
                journal += '[';
                // Bare file names are written, temporary first and target second, which is the
                // order recover and journalView expect.
                writeJson(Value(fileNameOf(plan[i].tmp)), journal);
                journal += ',';
                writeJson(Value(fileNameOf(plan[i].path)), journal);
                journal += ']';
            }
            journal += "]}";
            const std::string path = joinPath(dir, kJournal);
            std::string tmp;
            try {
                // The journal gets its name by a rename as well, so a half-written one never
                // stands where recover would read it.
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
        try {
            for (const Planned& p : plan) files.renameFile(p.tmp, p.path);
            files.syncFolder(dir);
            if (plan.size() > 1) files.removeFile(joinPath(dir, kJournal));
        } catch (const WriteError&) {
            // Without a journal the failed rename was the whole save, and it is reported as
            // unsaved.
            if (!outcome.committed) throw;
            // The journal holds the change: finishing it now is the same as finishing it at
            // the next save or start, and either way the change is stored.
            try {
                // recover goes by the files it finds, so it picks up after whichever renames were
                // done before the failure.
                recover();
                outcome.committed = false;
            } catch (const WriteError& e) {
                outcome.detail = e.what();
            }
        }
        // Remembers the number each table file now ends with; save compares it with the counter to
        // tell whether the file has fallen behind.
        for (const Planned& p : plan)
            if (auto mark = snapshot.counter(p.name); mark && p.name != kCounters)
                marks_[p.name] = *mark;
    } catch (const WriteError& e) {
        // The change counts as one, so every name is reported, including files that had nothing
        // wrong with them.
        outcome.unsaved = names;
        outcome.detail = e.what();
        outcome.committed = false;
    }
    return outcome;
}

namespace {

// The files a change rewrites.
std::vector<std::string> namesOf(const ChangeSet& changes) {
    std::vector<std::string> names;
    for (const TableChanges& table : changes.tables) addOnce(names, table.table);
    if (changes.settings) addOnce(names, kSettings);
    if (!changes.counters.empty()) addOnce(names, kCounters);
    return names;
}

}  // namespace

// Meant for the time between load, which fills tables_ and forgets the sizes, and the first call
// of refusal. Without it the first change to each table would pay for measuring all of it.
void JsonFolderBackend::prepareChecks(const RecordStore& loaded) {
    sizes_.learn(loaded, tables_);
}

// Asked before a change goes live; an empty text means it may. By then sizes_ has already moved on
// to `after`, so the caller must really make that store live, or later sums start from the wrong
// figures. Blocked files are checked first, and a change refused for one leaves the sizes alone.
std::string JsonFolderBackend::refusal(const ChangeSet& changes, const RecordStore& before,
                                       const RecordStore& after) {
    for (const std::string& name : namesOf(changes))
        if (blocked_.count(name))
            return translate(storage_texts::kBlockedFile,
                             {{"file", folder_.pathOf(logicalName(name))}, {"what", whatOf(name)}});
    if (std::optional<std::string> full = sizes_.apply(changes, before, after))
        return translate(storage_texts::kTableFull, {{"what", *full}});
    return {};
}

SaveOutcome JsonFolderBackend::save(const ChangeSet& changes, const RecordStore& snapshot) {
    if (readOnly_) {
        SaveOutcome refused;
        refused.refusal = "This program only reads the data folder.";
        return refused;
    }
    // Kept apart from the pending names so that this change can be tried by itself further down.
    std::vector<std::string> own = namesOf(changes);
    if (!changes.counters.empty()) {
        // A table file keeps its last number too, so it is written when its counter passed it.
        for (const std::string& table : tables_) {
            // With 12 in the file and the counter now at 13, the table is written even if none of
            // its records changed. A table with a counter but no known mark is written too.
            auto mark = marks_.find(table);
            std::optional<int64_t> now = snapshot.counter(table);
            if (now && (mark == marks_.end() || mark->second < *now)) addOnce(own, table);
        }
    }
    // Names left from earlier failures are written from the current snapshot, so they get today's
    // contents, not those of the save that failed.
    std::vector<std::string> names = pending_;
    for (const std::string& name : own) addOnce(names, name);
    SaveOutcome outcome = writeAll(names, snapshot);
    if (outcome.refused()) return outcome;  // nothing written; earlier names still pending
    if (!outcome.ok() && !pending_.empty()) {
        // A file left over from an earlier failure must not hold back this change.
        SaveOutcome alone = writeAll(own, snapshot);
        // The refusal comes from this change's own files; pending_ keeps the earlier names for the
        // next save.
        if (alone.refused()) return alone;
        if (alone.ok()) {
            // This change is stored and only the earlier names remain open. pending_ stays as it
            // is, so the next save tries them again.
            outcome.unsaved = pending_;
            return outcome;
        }
    }
    // Success leaves this list empty and so clears the backlog; a failure makes it the earlier
    // names together with this change's.
    pending_ = outcome.unsaved;
    return outcome;
}

}  // namespace medora
