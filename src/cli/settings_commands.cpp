/*
 * Shows the business settings or changes them from the command line. Without arguments it prints
 * one line per settings field, key and text parted by a tab, and then the decimals. With set, the
 * assignments go into a copy of the settings, which reaches the controller once all of them are
 * accepted. An unknown key ends the command with UsageError before the store is touched.
 */
#include <ostream>

#include "app/app_controller.h"
#include "app/settings_fields.h"
#include "cli/cli.h"
#include "cli/record_output.h"
#include "l10n/translate.h"

namespace medora {

namespace {

// Each field brings its own separator, so the decimals key can close the list without a trailing
// comma.
std::string knownKeys() {
    std::string keys;
    for (const SettingsField& field : settingsFields()) keys += std::string(field.key) + ", ";
    return keys + kDecimalsKey;
}

// What the settings screen shows: each box's text, then the decimals (0 or 2).
int printSettings(CliContext& ctx) {
    const ValueMap& settings = ctx.app.store().settings();
    const MoneyFormat money = ctx.app.moneyFormat();
    for (const SettingsField& field : settingsFields())
        ctx.out << field.key << "\t" << tsvCell(settingsFieldText(settings, field, money)) << "\n";
    ctx.out << kDecimalsKey << "\t" << (showsTwoDecimals(settings) ? 2 : 0) << "\n";
    return 0;
}

// Every assignment is checked before anything is stored: one refusal stores none of them.
int setSettings(CliContext& ctx) {
    // args[0] is the word set itself, so one assignment makes two arguments.
    if (ctx.args.size() < 2) throw UsageError{"expects KEY=VALUE ..."};
    ValueMap working = ctx.app.store().settings();
    for (size_t i = 1; i < ctx.args.size(); ++i) {
        auto [key, value] = splitAssignment(ctx.args[i]);
        if (key != kDecimalsKey && !findSettingsField(key))
            throw UsageError{"unknown setting \"" + key + "\"; the settings are " + knownKeys()};
        putSettingsAssignment(working, key, value);
    }
    ctx.app.saveSettings(std::move(working));
    if (ctx.app.lastSaveSucceeded()) ctx.out << translate("Saved.") << "\n";
    return 0;
}

}  // namespace

void addSettingsCommands(CliCommands& commands) {
    commands.push_back({"settings", "[set KEY=VALUE ...]",
                        "Show the business details, currency and decimals, or change them",
                        [](CliContext& ctx) {
                            if (ctx.args.empty()) return printSettings(ctx);
                            if (ctx.args.front() == "set") return setSettings(ctx);
                            throw UsageError{"expects nothing or set KEY=VALUE ..."};
                        }});
}

}  // namespace medora
