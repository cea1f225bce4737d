#pragma once
// Shared test doubles: a temporary data folder, a manual scheduler driven by a manual clock,
// and a file chooser that answers from memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "manual_clock.h"
#include "manual_scheduler.h"
#include "model/definition.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"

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

class MemoryDialogs : public FileDialogs {
public:
    std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) override;
    std::optional<SaveTarget> chooseSaveTarget(const std::string& suggestedName) override;

    std::optional<std::string> nextOpenBytes;  // nothing: the user cancels
    std::string nextOpenName = "chosen.json";
    std::optional<size_t> nextOpenSize;  // as the platform reports it
    bool cancelSave = false;
    std::optional<std::string> writeFailure;  // the reason the write throws with
    std::string savedName;                    // as suggested to the dialog
    std::string savedBytes;                   // as written
};

// Sets (or with nothing, removes) an environment variable of this process, UTF-8 on every
// system (Windows keeps the environment in UTF-16).
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

// The real file system, for tests that work on a temporary folder.
FileSystem& realFiles();

// A controller over the JSON data folder at `folder`, through `files` (the real ones when not
// given).
std::unique_ptr<AppController> makeApp(AppDefinition definition, const Clock& clock,
                                       Scheduler& scheduler, const std::string& folder);
std::unique_ptr<AppController> makeApp(AppDefinition definition, const Clock& clock,
                                       Scheduler& scheduler, const std::string& folder,
                                       FileSystem& files);

// A small definition with the shapes the engine cares about: a numbered table with a required
// ref, a child table, a referenced catalogue, every field type.
AppDefinition testDefinition();

// A controller over testDefinition() in a temporary data folder, on a manual clock.
class AppTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualScheduler scheduler{clock};
    TempDir dir;
    std::unique_ptr<AppController> appOwner =
        makeApp(testDefinition(), clock, scheduler, dir.path());
    AppController& app = *appOwner;
};

}  // namespace medora::testing
