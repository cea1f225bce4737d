// medora-cli sync: the same engine as the desktop, with keys kept in memory for one run. Built
// as the library that the program loads for this command only (sync_plugin.h).

#include <ctime>
#include <iostream>
#include <map>
#include <set>

#include "app/app_controller.h"
#include "base/errors.h"
#include "base/json.h"
#include "cli/cli.h"
#include "cli/sync/sync_plugin.h"
#include "l10n/localization.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/curl/curl_http_client.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "store/data_folder.h"
#include "sync/client/sync_controller.h"
#include "sync/client/sync_engine.h"
#include "sync/sync_error.h"

namespace medora {
namespace {

constexpr const char* kDeviceFile = "sync-device.json";

// No secure store on a server without a desktop session: entries live in memory for this run;
// only the device id, which is no secret, goes to a settings file in the data folder.
class CliSecureStore : public SecureStore {
public:
    explicit CliSecureStore(DataFolder& folder) : folder_(folder) {}
    std::optional<std::string> get(std::string_view key) override {
        // The device id is read from its file at each call. A missing file, text that does not
        // parse to an object, or a "device" member that is not text all answer nullopt, the same
        // as an entry never set.
        if (key == kDeviceIdEntry) {
            std::optional<std::string> text = folder_.readDataFile(kDeviceFile);
            std::optional<Value> parsed = text ? readJson(*text) : std::nullopt;
            if (!parsed || !parsed->isMap()) return std::nullopt;
            const Value* id = parsed->asMap().find("device");
            return id && id->isText() ? std::optional<std::string>(id->asText()) : std::nullopt;
        }
        auto it = entries_.find(std::string(key));
        return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void set(std::string_view key, std::string_view value) override {
        if (key == kDeviceIdEntry) {
            // The file holds an object with the single member "device", the shape get looks for.
            ValueMap m;
            m.set("device", value);
            folder_.writeDataText(kDeviceFile, writeJson(Value(std::move(m))));
            return;
        }
        entries_[std::string(key)] = std::string(value);
    }
    void remove(std::string_view key) override { entries_.erase(std::string(key)); }

private:
    DataFolder& folder_;
    std::map<std::string, std::string> entries_;
};

// MEDORA_SYNC_PASSWORD, else the terminal with echo off.
std::string readPassword(std::ostream& err) {
    if (auto password = environmentVariable("MEDORA_SYNC_PASSWORD")) return *password;
    // Without a terminal nobody could answer the prompt, so the command stops here and names the
    // variable to set.
    if (!standardInputIsTerminal())
        throw UsageError{"needs the sync password: set MEDORA_SYNC_PASSWORD or run in a terminal"};
    // The prompt goes to the error stream, which keeps standard output for results, and is flushed
    // so it shows before the read blocks.
    err << translate("Sync password: ") << std::flush;
    std::string password = readLineWithoutEcho();
    // The Enter key was not echoed either, so the line break is written here.
    err << "\n";
    return password;
}

struct Options {
    std::string action;
    std::optional<std::string> accountKey;
    bool reset = false;
    bool allowDeletions = false;
};

Options readOptions(const CliContext& ctx) {
    Options o;
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        const std::string& arg = ctx.args[i];
        // Both "--account-key KEY" and "--account-key=KEY" are taken; the second form cuts the 14
        // characters up to and including the equals sign. As the last argument, "--account-key"
        // has no value and falls through to the unknown-argument refusal. So does a second plain
        // word: in "now off", now becomes the action and off is refused.
        if (arg == "--account-key" && i + 1 < ctx.args.size())
            o.accountKey = ctx.args[++i];
        else if (arg.rfind("--account-key=", 0) == 0)
            o.accountKey = arg.substr(14);
        else if (arg == "--reset")
            o.reset = true;
        else if (arg == "--allow-deletions")
            o.allowDeletions = true;
        else if (o.action.empty() && arg.rfind("--", 0) != 0)
            o.action = arg;
        else
            throw UsageError{"unknown argument \"" + arg + "\""};
    }
    // A missing action is still the empty string here and is refused like a wrong one.
    if (o.action != "enable" && o.action != "now" && o.action != "off" && o.action != "status")
        throw UsageError{"expects enable, now, off or status"};
    // The option wins; the environment is asked only when no option was given.
    if (!o.accountKey) o.accountKey = environmentVariable("MEDORA_SYNC_ACCOUNT");
    return o;
}

// Takes milliseconds since the epoch and drops the part below a second: 90500 becomes second 90. A
// text such as "2024-05-01 09:30" is 16 characters, well within the buffer.
std::string localTime(int64_t millis) {
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    const std::tm local = localCalendar(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Returns the exit code: 0 when done, 1 after a message on the error stream. Wrong arguments and
// failures leave as exceptions, which run turns into text. The actions status and off return
// before the URL check and the password prompt; enable and now need both.
int runSyncCommand(CliContext& ctx, DataFolder& folder) {
    Options options = readOptions(ctx);
    DataFolderStateFile file(folder);
    CliSecureStore secrets(folder);
    CurlHttpClient http;
    std::string url = syncServiceUrl(environmentVariable("MEDORA_SYNC_URL"));
    const Clock& clock = ctx.app.clock();
    // The clock counts microseconds and the engine is given milliseconds, the unit localTime
    // expects: 5000000 becomes 5000.
    SyncEngine engine({ctx.app.definition().id, file, secrets, http, url,
                       [&clock] { return clock.nowMicros() / 1000; }, SyncClient::kDefaultLimit,
                       options.accountKey});
    SyncController sync(ctx.app, engine);
    // The saved state must be loaded before status prints it and before now tests whether sync is
    // on.
    engine.load();

    if (options.action == "status") {
        const SyncState& state = engine.state();
        ctx.out << translate(state.on ? "Sync is on." : "Sync is off.") << "\n";
        if (state.last)
            ctx.out << translate("Last synced:") << " " << localTime(*state.last) << "\n";
        if (state.error) ctx.out << translate(*state.error) << "\n";
        if (state.unreadable > 0)
            ctx.out << translate("{n} items from the sync service could not be read.",
                                 {{"n", std::to_string(state.unreadable)}})
                    << "\n";
        return 0;
    }
    if (options.action == "off") {
        sync.turnOffSync();
        ctx.out << translate("Sync is off.") << "\n";
        return 0;
    }
    checkServiceUrl(url);
    if (options.action == "enable") {
        std::optional<std::string> error;
        // The password is read before enableSync starts. The callback leaves its error in the
        // local variable tested below, so it has to have run by the time enableSync returns.
        sync.enableSync(readPassword(ctx.err), options.reset,
                        [&](std::optional<std::string> e) { error = std::move(e); });
        if (error) {
            ctx.err << *error << "\n";
            return 1;
        }
        ctx.out << translate("Sync is on.") << "\n";
        return 0;
    }
    // now: the keys are derived again from the password, never read from a plain file.
    if (!engine.state().on) {
        ctx.err << translate("Sync is off.") << "\n";
        return 1;
    }
    std::string password = readPassword(ctx.err);
    // The secure store starts each run without keys, so the engine must receive them here, before
    // syncNow.
    engine.useKeys(unlockExistingCopy(engine.client(), engine.credential(), password));
    SyncRunOptions runOptions;
    runOptions.allowDeletions = options.allowDeletions;
    SyncOutcome outcome;
    // The outcome is copied out, since the callback only gets a reference to it.
    sync.syncNow(runOptions, [&](const SyncOutcome& o) { outcome = o; });
    // An exception carried in the outcome continues from here to the handlers in run, ahead of any
    // other reporting.
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    // A notice can come with a successful run too, so it is printed before the error is tested.
    if (sync.lastNotice()) ctx.err << *sync.lastNotice() << "\n";
    if (outcome.error) {
        ctx.err << *outcome.error << "\n";
        if (outcome.deletionsHeld)
            ctx.err << translate("Run \"sync now --allow-deletions\" to send them.") << "\n";
        return 1;
    }
    ctx.out << translate("Applied {n} changes.", {{"n", std::to_string(outcome.applied)}}) << "\n";
    return 0;
}

// Turns exceptions into text for the program side: usage for a wrong call, refusal for the rest,
// with exit code 1. The UserError handler stands before the one for std::exception so that its
// text gets translated.
int run(SyncCommandInput& input, std::string& usage, std::string& refusal) {
    try {
        // This library's copy of the translation table follows the program's.
        if (!input.assetsDir.empty()) localization().useAssets(input.assetsDir, nativeFileSystem());
        if (input.language != localization().currentLanguage())
            localization().setLanguage(input.language);
        return runSyncCommand(input.ctx, input.folder);
    } catch (const UsageError& e) {
        usage = e.message;
    } catch (const UserError& e) {
        // As the program shows refusals: raised in English, translated when shown.
        refusal = translate(e.what());
    } catch (const std::exception& e) {
        // A write failure, or anything else that stops the command, as it stands.
        refusal = e.what();
    }
    return 1;
}

// A constant with static storage, so the pointer handed to the program stays valid while the
// library is loaded.
constexpr SyncCommandPlugin kPlugin{kSyncCommandAbi, run};

}  // namespace
}  // namespace medora

#if defined(_WIN32)
// C linkage keeps the symbol name unmangled. It has to match kSyncCommandEntry, by which the
// program looks it up.
extern "C" __declspec(dllexport)
#else
extern "C" __attribute__((visibility("default")))
#endif
    const medora::SyncCommandPlugin* medoraSyncCommand() {
    return &medora::kPlugin;
}
