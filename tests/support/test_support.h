#pragma once
// Shared test doubles: a temporary data folder, a manual scheduler driven by a manual clock,
// and a file chooser that answers from memory.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/definition.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/scheduler.h"

namespace medora::testing {

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// Timers fire only when advance() moves the manual clock past them; background work runs at
// once, so tests need neither threads nor sleeps.
class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}
    TimerId startTimer(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;
    void advance(std::chrono::milliseconds by);
    size_t activeTimers() const { return timers_.size(); }

private:
    struct Timer {
        int64_t dueMicros;
        int64_t intervalMicros;
        bool repeating;
        std::function<void()> fn;
    };
    ManualClock& clock_;
    TimerId next_ = 0;
    std::map<TimerId, Timer> timers_;
};

class MemoryDialogs : public FileDialogs {
public:
    std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) override;
    std::optional<std::string> saveFile(const std::string& suggestedName,
                                        const std::string& bytes) override;

    std::optional<std::string> nextOpenBytes;  // nothing: the user cancels
    std::string nextOpenName = "chosen.json";
    std::optional<size_t> nextOpenSize;        // as the platform reports it
    bool cancelSave = false;
    std::string savedName;
    std::string savedBytes;
};

// A small definition with the shapes the engine cares about: a numbered table with a required
// ref, a child table, a referenced catalogue, every field type.
AppDefinition testDefinition();

}  // namespace medora::testing
