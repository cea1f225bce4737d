// list, show, new, edit, delete, action and message: the record screens on the command line.

#include <iostream>
#include <map>
#include <set>

#include "app/app_controller.h"
#include "app/record_rows.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/form_reading.h"
#include "cli/record_lookup.h"
#include "cli/record_output.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

// Splits "--name value" options (and bare flags) from the positional arguments.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

// Options may stand anywhere among the positional arguments. A valued option takes the next
// argument as it is, even one that looks like an option: "--search --ids" searches for the text
// "--ids" and sets no flag. When an option is repeated, the last value wins.
Options parseOptions(const std::vector<std::string>& args, const std::set<std::string>& valued,
                     const std::set<std::string>& flags) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (valued.count(a)) {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            o.values[a] = args[++i];
        } else if (flags.count(a)) {
            o.flags.insert(a);
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            throw UsageError{"unknown option " + a};
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

// Every child's box in an action dialog may also be named by the title or a listed text field
// of the record the child refers to (an order's result box by its test's name or code).
FieldAliases childAliases(const AppController& app, const Record& record) {
    const AppDefinition& def = app.definition();
    FieldAliases aliases;
    auto add = [&](const std::string& name, const std::string& key) {
        if (name.empty()) return;
        auto [it, added] = aliases.emplace(lowerCaseText(name), key);
        // An emptied entry stays in the map, so a third box with the same name cannot claim it
        // afterwards. The same child may add a name twice, say when its title equals its code,
        // without making it ambiguous.
        if (!added && it->second != key) it->second.clear();  // several boxes answer
    };
    for (const TableDef* child : childTablesOf(def, def.tableByKey(record.table))) {
        for (const RecordPtr& c : app.store().childrenOf(*child, record)) {
            for (const FieldDef& f : child->fields) {
                // The parent field points back at the record itself, so its title would be shared
                // by the children and tell none of them apart.
                if (f.type != FieldType::Ref || f.key == child->parentField || !f.refTable)
                    continue;
                RecordPtr target = app.store().getRecord(*f.refTable, textOf(*c, f.key));
                if (!target) continue;
                add(app.recordTitle(target.get()), c->id);
                for (const FieldDef& g : def.tableByKey(target->table).fields)
                    if (g.inList && g.type == FieldType::Text) add(textOf(*target, g.key), c->id);
            }
        }
    }
    return aliases;
}

// Prints one row for each record that passes both the search and the filter. An option that was
// not given reads as empty text from the map, which leaves that restriction out.
int listCommand(CliContext& ctx) {
    Options o = parseOptions(ctx.args, {"--search", "--filter"}, {"--ids"});
    if (o.positional.size() != 1) throw UsageError{"expects one TABLE"};
    const AppDefinition& def = ctx.app.definition();
    const TableDef& table = tableNamed(def, o.positional[0]);
    std::string filter = o.values["--filter"];
    if (!filter.empty()) {
        const FieldDef* field = filterFieldOf(table);
        if (!field) throw UsageError{"the table " + table.key + " has no filter"};
        // The translated "All" is recognised before the text is read as a value of the filter
        // field, because it means no filter and need not be one of that field's options.
        if (lowerCaseText(filter) == lowerCaseText(translate("All")))
            filter.clear();
        else
            filter = readFieldText(ctx.app, *field, filter).toText();
    }
    // The filter passed here is the text of the value that was read, not the text typed, so the
    // comparison uses the field's own form.
    std::vector<RecordPtr> rows =
        listRecords(def, ctx.app.store(), table, o.values["--search"], filter);
    for (const RecordPtr& r : rows)
        printRecordRow(ctx.out, ctx.app, *r, o.flags.count("--ids") > 0);
    // The count of the whole table tells a search without hits from a table that has no records
    // yet. Either way the command still returns 0, as an empty list is no failure.
    if (rows.empty()) {
        // The empty panel, kept off stdout so that scripts read no rows.
        if (ctx.app.store().countOf(table.key) > 0)
            ctx.err << translate("No matches") << ". " << translate("Try another search.") << '\n';
        else
            ctx.err << translate("No {what} yet", {{"what", pluralWord(table)}}) << ". "
                    << translate("Add your first one with the New button.") << '\n';
    }
    return 0;
}

int showCommand(CliContext& ctx) {
    Options o = parseOptions(ctx.args, {}, {"--ids"});
    if (o.positional.size() != 2) throw UsageError{"expects TABLE and ID-OR-NUMBER"};
    const TableDef& table = tableNamed(ctx.app.definition(), o.positional[0]);
    RecordPtr record = recordNamed(ctx.app, table, o.positional[1]);
    printRecordDetail(ctx.out, ctx.app, *record, o.flags.count("--ids") > 0);
    return 0;
}

// Starts from a fresh record of the table and lays the given pairs over its initial values. The
// check for an empty argument list must come first, since the pairs are taken from the second
// argument on.
int newCommand(CliContext& ctx) {
    if (ctx.args.empty()) throw UsageError{"expects TABLE and field=value pairs"};
    const TableDef& table = tableNamed(ctx.app.definition(), ctx.args[0]);
    auto given = parseAssignments({ctx.args.begin() + 1, ctx.args.end()});
    std::shared_ptr<const Record> record = ctx.app.newRecord(table);
    ValueMap entered = enteredValues(ctx.app, table.fields, record->values, given);
    RecordPtr saved = ctx.app.saveRecord(*record, entered);
    // A number not on disk is no number given: it is printed only once saved.
    if (!ctx.app.lastSaveSucceeded()) return 1;
    ctx.out << ctx.app.recordTitle(saved.get()) << '\n';
    return 0;
}

// Unlike newCommand, which also hands over the record's starting values, this reads just the pairs
// given and passes them to saveRecord beside the stored record. At least one pair is required.
int editCommand(CliContext& ctx) {
    if (ctx.args.size() < 3) throw UsageError{"expects TABLE, ID-OR-NUMBER and field=value pairs"};
    const TableDef& table = tableNamed(ctx.app.definition(), ctx.args[0]);
    RecordPtr stored = recordNamed(ctx.app, table, ctx.args[1]);
    auto given = parseAssignments({ctx.args.begin() + 2, ctx.args.end()});
    ValueMap entered = givenValues(ctx.app, table.fields, given);
    RecordPtr saved = ctx.app.saveRecord(*stored, entered);
    if (!ctx.app.lastSaveSucceeded()) return 1;
    ctx.out << ctx.app.recordTitle(saved.get()) << '\n';
    return 0;
}

// The exact count matters here: a title of two words typed without quotes gives three arguments
// and is refused, instead of deleting whatever record answers to the first word.
int deleteCommand(CliContext& ctx) {
    if (ctx.args.size() != 2) throw UsageError{"expects TABLE and ID-OR-NUMBER"};
    const TableDef& table = tableNamed(ctx.app.definition(), ctx.args[0]);
    RecordPtr record = recordNamed(ctx.app, table, ctx.args[1]);
    ctx.app.deleteRecord(*record);
    return 0;
}

// Finds the action by its label, checks that it is offered for this record, and runs it with a
// dialog that answers from the key=value pairs instead of asking.
int actionCommand(CliContext& ctx) {
    if (ctx.args.size() < 3) throw UsageError{"expects TABLE, ID-OR-NUMBER and ACTION"};
    const TableDef& table = tableNamed(ctx.app.definition(), ctx.args[0]);
    RecordPtr record = recordNamed(ctx.app, table, ctx.args[1]);
    const RecordAction* action = nullptr;
    std::string labels;
    // The loop runs to the end even after a match, as it also gathers the labels for the error
    // message. Should two labels match, the last one is taken.
    for (const RecordAction& a : table.actions) {
        if (namesLabel(a.label, ctx.args[2])) action = &a;
        labels += (labels.empty() ? "\"" : ", \"") + a.label + "\"";
    }
    if (!action)
        throw UsageError{"no action \"" + ctx.args[2] + "\" on " + table.key +
                         (labels.empty() ? "" : "; the actions are " + labels)};
    // An action without a visibility test is offered for every record. The test is made before the
    // pairs are parsed and before anything runs, so a refusal changes nothing.
    if (action->isVisible && !action->isVisible(*record, ctx.app.store()))
        throw UserError(translate(
            "\"{action}\" is not offered for {name} now.",
            {{"action", translate(action->label)}, {"name", ctx.app.recordTitle(record.get())}}));
    auto given = parseAssignments({ctx.args.begin() + 3, ctx.args.end()});
    // The aliases are worked out from the children as they are before the action runs, so a box
    // can be named by what its child refers to as well as by its key.
    ArgumentDialog dialog(ctx.app, given, childAliases(ctx.app, *record));
    ActionContext actionContext{dialog, ctx.app, record};
    action->run(actionContext);
    // Whether the action opened a dialog is known only after it has run, so unused pairs bring a
    // warning on the error stream and not a refusal.
    if (!given.empty() && !dialog.opened())
        ctx.err << "medora-cli action: \"" << action->label
                << "\" asks for no values; ignored them\n";
    // Looks the record up again, as the action may have changed or deleted it. The row shows the
    // state after the action; for a record that is gone nothing is printed and the command still
    // succeeds.
    if (RecordPtr now = ctx.app.store().getRecord(record->table, record->id))
        printRecordRow(ctx.out, ctx.app, *now);
    return 0;
}

// With one argument the table is the first in the definition that has a message; with two it is
// the one named. The name is then looked up in that table alone.
int messageCommand(CliContext& ctx) {
    const AppDefinition& def = ctx.app.definition();
    const TableDef* table = nullptr;
    std::string name;
    if (ctx.args.size() == 1) {
        for (const TableDef& t : def.tables)
            if (t.message && !table) table = &t;
        if (!table) throw UsageError{"no table has a message"};
        name = ctx.args[0];
    } else if (ctx.args.size() == 2) {
        table = &tableNamed(def, ctx.args[0]);
        name = ctx.args[1];
    } else {
        throw UsageError{"expects [TABLE] ID-OR-NUMBER"};
    }
    // Matters for the two-argument form, where any table can be named; the one-argument form has
    // already picked a table with a message.
    if (!table->message) throw UsageError{"the table " + table->key + " has no message"};
    RecordPtr record = recordNamed(ctx.app, *table, name);
    auto message = table->message(*record, ctx.app.store(), ctx.app.moneyFormat());
    if (!message)
        throw UserError(translate("There is nobody to message for {name}.",
                                  {{"name", ctx.app.recordTitle(record.get())}}));
    // Escaping keeps a message of several lines in one output line with exactly two columns, phone
    // first.
    ctx.out << tsvCell(message->phone) << '\t' << tsvCell(message->message) << '\n';
    return 0;
}

}  // namespace

// The trailing true is given to list, show and message, whose functions save, delete and run
// nothing. The commands that can change records leave it out, so a new entry should be sorted the
// same way.
void addRecordCommands(CliCommands& commands) {
    commands.push_back({"list", "TABLE [--search TEXT] [--filter OPTION] [--ids]",
                        "The rows of a table's list: title, summary, badge", listCommand, true});
    commands.push_back({"show", "TABLE ID-OR-NUMBER [--ids]",
                        "One record as its detail screen shows it", showCommand, true});
    commands.push_back(
        {"new", "TABLE field=value ...", "Add a record; prints its title", newCommand});
    commands.push_back({"edit", "TABLE ID-OR-NUMBER field=value ...",
                        "Change fields of a record; prints its title", editCommand});
    commands.push_back(
        {"delete", "TABLE ID-OR-NUMBER", "Delete a record (and its children)", deleteCommand});
    commands.push_back({"action", "TABLE ID-OR-NUMBER ACTION [key=value ...]",
                        "Run a record action; the pairs answer its dialog", actionCommand});
    commands.push_back({"message", "[TABLE] ID-OR-NUMBER",
                        "The phone and the text message of a record", messageCommand, true});
}

}  // namespace medora
