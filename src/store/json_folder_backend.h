#pragma once
// The store as JSON files in the data folder: "settings.json", "counters.json" and one file per
// table, each written whole when it changed (see DataFolder for names and limits).
//
// A save is all or nothing across files: every changed file is encoded first (one over the
// limit refuses the save before anything is written), then written to a new temporary file and
// flushed, then the renames are made under a journal, "medora.journal", that lists each
// temporary and the file it replaces. A crash before the journal is in place leaves the old
// files (loading removes the temporaries); after, loading finishes the renames. Either way
// every file is old or every file is new.
//
// Before a change goes live, refusal() answers what such a save would refuse: a file over the
// size limit (measured per changed record, see FileSizes) or a file that could not be moved
// aside. Everything else that can fail only fails when written.
//
// A file that exists but cannot be read is moved aside as <file>.unreadable-<UTC stamp> and
// reported; one from which records had to be dropped is copied aside as
// <file>.dropped-<UTC stamp> before it is first written again. A file the system refuses to
// read now (permissions, too many open files, an I/O error) is no damaged file: loading stops
// with the system's reason and nothing is moved.
//
// A numbered table's file ends with the last number drawn for it, as an element older readers
// skip: [{"id":…},…,["lastNumber",42]]. A lost or damaged counters file then never gives a
// number again that was given once, even when its record was deleted.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/file_sizes.h"
#include "store/storage_backend.h"

namespace medora {

class JsonFolderBackend : public StorageBackend {
public:
    static constexpr const char* kJournal = "medora.journal";

    JsonFolderBackend(FileSystem& files, std::string appId,
                      std::optional<std::string> explicitFolder = {});

    void load(RecordStore& into, const std::vector<std::string>& tables) override;
    void prepareChecks(const RecordStore& loaded) override;
    std::string refusal(const ChangeSet& changes, const RecordStore& before,
                        const RecordStore& after) override;
    SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) override;
    std::vector<StorageNotice> notices() const override { return notices_; }

    DataFolder& folder() { return folder_; }
    // Loads without changing anything in the folder, for programs that only read and so need
    // not hold its lock: no journal is finished, no temporary removed, nothing moved aside
    // (what cannot be read is reported and left as it is). The files are read as one
    // snapshot: as a save's journal says they will be, and again when a save ran meanwhile.
    // Saves are refused.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The largest file a save writes (DataFolder::kMaxFileBytes); tests set a smaller one.
    void setMaxFileBytes(size_t bytes);
    const FileSizes& sizes() const { return sizes_; }
    // Finishes the renames a journal lists, or discards the temporaries of a save that never
    // reached its journal. Loading does this first. Throws WriteError, and UserError when
    // something other than a file stands at the journal's name.
    void recover();
    // A save's journal is on disk, still to be finished (by recover, the next save or start).
    bool journalPending();

private:
    struct Kept {
        std::string bytes;
        std::string asidePath;
    };

    struct Unreadable {
        std::string name;
        std::string reason;
        std::string what;
    };

    std::string logicalName(const std::string& name) const;
    void loadOnce(RecordStore& into, const std::vector<std::string>& tables,
                  const std::map<std::string, std::string>& view);
    std::optional<std::string> readChecked(const std::string& name, const std::string& what,
                                           const std::map<std::string, std::string>& view);
    void keepAside(const std::string& name, const std::string& reason, const std::string& what);
    // For a reader: each file a journal on disk will replace → the temporary replacing it.
    std::map<std::string, std::string> journalView();
    std::vector<std::string> stamps(const std::vector<std::string>& tables);
    SaveOutcome writeAll(const std::vector<std::string>& names, const RecordStore& snapshot);

    DataFolder folder_;
    size_t maxFileBytes_ = DataFolder::kMaxFileBytes;
    // Owner thread only: refusal() and prepareChecks().
    FileSizes sizes_{DataFolder::kMaxFileBytes};
    // The tables of the last load.
    std::vector<std::string> tables_;
    // Names a save could not write; the next save writes them too.
    std::vector<std::string> pending_;
    std::vector<StorageNotice> notices_;
    // Files with dropped records, copied aside before their first rewrite.
    std::map<std::string, Kept> keep_;
    // Unreadable files that could not be moved aside: never written over.
    std::set<std::string> blocked_;
    // Unreadable files found while loading, moved aside (or reported) once every file was read.
    std::vector<Unreadable> unreadable_;
    // The last number each table file carries, as loaded or last written.
    std::map<std::string, int64_t> marks_;
    bool readOnly_ = false;
};

}  // namespace medora
