// sample, dashboard, report and generate: the dashboard and reports screens on the command
// line, the sample data, and the large store of the benchmarks.

#include <iostream>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "base/json.h"
#include "cli/cli.h"
#include "cli/record_lookup.h"
#include "cli/record_output.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "lab/store_generator.h"
#include "platform/file_system.h"
#include "store/data_folder.h"
#include "store/record_codec.h"

namespace medora {

namespace {

// Each list shows at most this many records: with 11, eight rows are printed and then "and 3
// more".
constexpr size_t kDashboardRows = 8;

// A failed save does not show in this result; main.cpp's save failure listener turns it into exit
// code 1.
int sampleCommand(CliContext& ctx) {
    if (!ctx.args.empty()) throw UsageError{"takes no arguments"};
    ctx.app.loadSampleData();
    return 0;
}

// Prints one line per tile, title and value parted by a tab, then each list under a "## " heading.
// An empty list prints only its own empty text.
int dashboardCommand(CliContext& ctx) {
    if (!ctx.args.empty()) throw UsageError{"takes no arguments"};
    const AppDefinition& def = ctx.app.definition();
    const RecordStore& store = ctx.app.store();
    const MoneyFormat money = ctx.app.moneyFormat();
    for (const DashboardTile& tile : def.tiles)
        ctx.out << tsvCell(translate(tile.title)) << '\t' << tsvCell(tile.compute(store, money))
                << '\n';
    for (const DashboardList& list : def.lists) {
        ctx.out << "## " << translate(list.title) << '\n';
        std::vector<RecordPtr> records = list.query(store);
        if (records.empty()) ctx.out << translate(list.emptyText) << '\n';
        for (size_t i = 0; i < records.size() && i < kDashboardRows; ++i)
            printRecordRow(ctx.out, ctx.app, *records[i]);
        if (records.size() > kDashboardRows)
            ctx.out << translate("and {n} more",
                                 {{"n", std::to_string(records.size() - kDashboardRows)}})
                    << '\n';
    }
    return 0;
}

// Used for body rows and totals alike. The loop follows the columns, not the row, so a short row
// still gets its tabs and keeps later output aligned, and cells beyond the last column are
// dropped.
void printCells(std::ostream& out, const ReportTable& report, const std::vector<Computed>& row,
                const MoneyFormat& money) {
    for (size_t i = 0; i < report.columns.size(); ++i) {
        if (i) out << '\t';
        if (i < row.size())
            out << tsvCell(formatComputedValue(row[i], report.moneyColumns.count(i) > 0, money));
    }
    out << '\n';
}

// The number of arguments picks the form: none lists the reports, three with --csv or --pdf write
// a file, and one prints the table. Anything else is a usage error.
int reportCommand(CliContext& ctx) {
    const AppDefinition& def = ctx.app.definition();
    if (ctx.args.empty()) {
        // The reports screen: one line per report.
        for (const ReportDef& r : def.reports)
            ctx.out << tsvCell(translate(r.title)) << '\t' << tsvCell(translate(r.description))
                    << '\n';
        return 0;
    }
    if (ctx.args.size() == 3 && ctx.args[1] == "--csv")
        return writeReportCsv(ctx, ctx.args[0], ctx.args[2]);
    if (ctx.args.size() == 3 && ctx.args[1] == "--pdf")
        return writeReportPdf(ctx, ctx.args[0], ctx.args[2]);
    if (ctx.args.size() != 1)
        throw UsageError{
            "expects one TITLE (quote it), and --csv FILE or --pdf FILE to save it as CSV or PDF"};
    const ReportDef& report = reportNamed(def, ctx.args[0]);
    ReportTable table = report.build(ctx.app.store());
    // The notice goes to err, so a script reading the output gets nothing rather than a sentence
    // it might take for a row.
    if (table.rows.empty()) {
        ctx.err << translate("Nothing to show yet.") << '\n';
        return 0;
    }
    const MoneyFormat money = ctx.app.moneyFormat();
    for (size_t i = 0; i < table.columns.size(); ++i)
        ctx.out << (i ? "\t" : "") << tsvCell(translate(table.columns[i]));
    ctx.out << '\n';
    for (const auto& row : table.rows) printCells(ctx.out, table, row, money);
    if (table.totals) printCells(ctx.out, table, *table.totals, money);
    return 0;
}

// Works in steps that go from cheap to costly: read the options, refuse a folder with records,
// estimate the file sizes from small stores, then build the real store and measure it exactly.
int generateCommand(CliContext& ctx) {
    // Stays -1 when --orders is not given, which the range check below then refuses.
    long long orders = -1;
    uint64_t seed = 1;
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        const std::string& a = ctx.args[i];
        if ((a == "--orders" || a == "--seed") && i + 1 < ctx.args.size()) {
            const std::string& v = ctx.args[++i];
            size_t used = 0;
            unsigned long long n = 0;
            try {
                // stoull reads "-5" as a huge number instead of failing, hence the check for a
                // leading minus below. It also stops at the first odd character, so "12x" leaves
                // used at 2 of 3 and is refused.
                n = std::stoull(v, &used);
            } catch (const std::exception&) {
                // Covers text without a number and numbers too large for the type; 0 can't equal
                // the length of a non-empty text.
                used = 0;
            }
            if (used != v.size() || v.empty() || v[0] == '-')
                throw UsageError{a + " needs a whole number"};
            // Larger counts are cut to one above the limit, so the conversion to a signed number
            // cannot wrap and the range check still refuses them.
            if (a == "--orders")
                orders = n > 10000000 ? 10000001 : static_cast<long long>(n);
            else
                seed = n;
        } else {
            throw UsageError{"unexpected argument " + a};
        }
    }
    if (orders < 1 || orders > 10000000) throw UsageError{"--orders must be from 1 to 10000000"};

    const AppDefinition& def = ctx.app.definition();
    for (const TableDef& t : def.tables)
        if (ctx.app.store().countOf(t.key) > 0)
            throw UserError(
                translate("The data folder already holds records; generate fills an empty one."));
    // Always throws. The limit is spelled out in the message rather than taken from kMaxFileBytes,
    // so a change to that constant needs a change to the text and its translations.
    auto refuse = [&](const std::string& table, double bytes) {
        throw UserError(translate(
            "{n} orders make the {what} file {size} bytes, above the limit of "
            "33,554,432; use fewer orders.",
            {{"n", std::to_string(orders)}, {"what", table}, {"size", formatNumber(bytes, 0)}}));
    };
    // Each file grows in a straight line with the orders: two small stores show the line, so a
    // count the files cannot hold is refused before the large store is built in memory.
    constexpr int kProbe = 1000;
    // Up to 2000 orders the probes would be at least as large as the store itself, so only the
    // exact check is made.
    if (orders > 2 * kProbe) {
        std::vector<double> at[2];
        // Builds stores of 1000 and 2000 orders from the same seed, and notes each table's encoded
        // size in the order of def.tables.
        for (int i = 0; i < 2; ++i) {
            RecordStore probe(ctx.app.clock());
            generateLabStore(probe, kProbe * (i + 1), seed);
            for (const TableDef& t : def.tables)
                at[i].push_back(double(encodeTable(probe.recordsOf(t.key)).size()));
        }
        for (size_t t = 0; t < def.tables.size(); ++t) {
            // With 200,000 bytes at 1000 orders and 390,000 at 2000, an order adds 190 bytes, so
            // 200,000 orders are estimated at 390,000 + 190 * 198,000 = 38,010,000 bytes.
            const double perOrder = (at[1][t] - at[0][t]) / kProbe;
            const double estimate = at[1][t] + perOrder * double(orders - 2 * kProbe);
            // A margin for the randomness of small samples; the exact check below still holds.
            if (estimate > 1.05 * double(DataFolder::kMaxFileBytes))
                refuse(def.tables[t].key, estimate);
        }
    }
    // Filled in the order of def.tables, which the printing loop at the end relies on.
    std::vector<size_t> fileBytes;
    ctx.app.change([&](RecordStore& store) {
        // The range check above keeps orders at 10000000 or less, so the cast to int loses
        // nothing.
        generateLabStore(store, static_cast<int>(orders), seed);
        // Refuse before anything is stored rather than leave half a store on disk.
        for (const TableDef& t : def.tables) {
            size_t bytes = encodeTable(store.recordsOf(t.key)).size();
            if (bytes > DataFolder::kMaxFileBytes) refuse(t.key, double(bytes));
            fileBytes.push_back(bytes);
        }
    });
    // On a failed save no counts are printed, as they would describe records that did not reach
    // the disk.
    if (!ctx.app.lastSaveSucceeded()) return 1;
    // One line per table: key, number of records, and size of the encoded table in bytes.
    for (size_t i = 0; i < def.tables.size(); ++i)
        ctx.out << def.tables[i].key << '\t' << ctx.app.store().countOf(def.tables[i].key) << '\t'
                << fileBytes[i] << '\n';
    return 0;
}

}  // namespace

// dashboard and report are marked read-only and so run without the folder's lock, even when report
// writes a CSV or PDF; sample and generate change the store and need it.
void addLabCommands(CliCommands& commands) {
    commands.push_back(
        {"sample", "", "Add the sample data (as \"Try with sample data\")", sampleCommand});
    commands.push_back(
        {"dashboard", "", "The dashboard's tiles and lists", dashboardCommand, true});
    commands.push_back({"report", "[TITLE [--csv FILE | --pdf FILE]]",
                        "A report as its screen shows it, or as CSV or PDF; no TITLE lists them",
                        reportCommand, true});
    commands.push_back({"generate", "--orders N [--seed S]",
                        "Fill an empty data folder with a large realistic laboratory",
                        generateCommand});
}

}  // namespace medora
