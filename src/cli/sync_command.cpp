// The sync command's entry in the table: it loads the sync library (sync/sync_plugin.h) when it
// runs, so no other command loads OpenSSL or libcurl.

#include <string>

#include "app/app_controller.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/cli_plugin.h"
#include "cli/sync/sync_plugin.h"
#include "l10n/localization.h"
#include "store/json_folder_backend.h"

namespace medora {

namespace {

int runSync(CliContext& ctx) {
    // The library works on a data folder, so another kind of backend is refused before anything is
    // loaded.
    auto* backend = dynamic_cast<JsonFolderBackend*>(&ctx.app.backend());
    if (!backend) throw UserError("Sync needs the data folder.");
    std::string failure;
    auto entry = reinterpret_cast<SyncCommandEntry>(
        loadCliPlugin(kSyncCommandLibrary, kSyncCommandEntry, failure));
    // When no entry is found, plugin stays null. The call to run further down then relies on
    // loadCliPlugin having filled failure, because only a non-empty text ends the command here.
    const SyncCommandPlugin* plugin = entry ? entry() : nullptr;
    // The number is compared before run is called, since a library with another number may expect
    // a different input layout.
    if (entry && (!plugin || plugin->abi != kSyncCommandAbi))
        failure = std::string("The library ") + kSyncCommandLibrary +
                  " belongs to another version of medora-cli.";
    if (!failure.empty()) {
        ctx.err << failure << "\n";
        return 1;
    }
    SyncCommandInput input{ctx, backend->folder(), localization().currentLanguage(),
                           localization().assetsDir()};
    std::string usage, refusal;
    const int code = plugin->run(input, usage, refusal);
    // Faults arrive as text and a wrong call becomes an exception again on this side, so it is
    // reported like that of other commands.
    if (!usage.empty()) throw UsageError{usage};
    if (!refusal.empty()) {
        ctx.err << refusal << "\n";
        return 1;
    }
    return code;
}

}  // namespace

void addSyncCommands(CliCommands& commands) {
    commands.push_back({"sync",
                        "enable|now|off|status [--account-key KEY] [--reset] [--allow-deletions]",
                        "Sync the records through the sync service ($MEDORA_SYNC_URL)", runSync});
}

}  // namespace medora
