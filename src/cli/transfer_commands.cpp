// import, export and report --csv: moving records between Medora and spreadsheet files.

#include <iostream>

#include "app/app_controller.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/path_dialogs.h"
#include "cli/record_lookup.h"
#include "l10n/translate.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "transfer/csv_export.h"
#include "transfer/import_error.h"
#include "transfer/import_rows.h"

namespace medora {

namespace {

const TableDef& tableArgument(const CliContext& ctx, const std::string& key) {
    const TableDef* table = ctx.app.definition().findTable(key);
    if (!table) {
        std::string known;
        for (const TableDef& t : ctx.app.definition().tables)
            known += (known.empty() ? "" : ", ") + t.key;
        throw UsageError{"unknown table \"" + key + "\" (tables: " + known + ")"};
    }
    return *table;
}

int importCommand(CliContext& ctx) {
    if (ctx.args.size() != 2) throw UsageError{"expects TABLE FILE"};
    const TableDef& table = tableArgument(ctx, ctx.args[0]);
    PathDialogs dialogs(ctx.files, ctx.args[1]);
    // As for the store's load: the rows become many small objects at once. A workbook is
    // compressed; its rows take about three times the file.
    if (std::optional<size_t> size = ctx.files.fileSize(ctx.args[1])) {
        const bool workbook = ctx.args[1].ends_with(".xlsx") || ctx.args[1].ends_with(".XLSX");
        prepareHeapForBulkLoad(*size * (workbook ? 3 : 1));
    }
    std::optional<ImportResult> result = importFromFile(ctx.app, table, dialogs);
    releaseFreedHeap();
    // A save failure is reported by the caller on stderr; the records never reached the disk,
    // so claiming them as imported would mislead.
    if (!result || !result->saved) return 1;
    ctx.out << importOutcomeMessage(table, *result) << "\n";
    return 0;
}

int exportCommand(CliContext& ctx) {
    if (ctx.args.empty() || ctx.args.size() > 2) throw UsageError{"expects TABLE [FILE]"};
    const TableDef& table = tableArgument(ctx, ctx.args[0]);
    std::string csv = exportTableCsv(ctx.app, table);
    if (ctx.args.size() == 1) {
        ctx.out << csv;
        return 0;
    }
    PathDialogs dialogs(ctx.files, ctx.args[1]);
    dialogs.keepOutOf(ctx.dataFolder);
    saveExportFile(dialogs, tableCsvFileName(table), csv);
    return 0;
}

}  // namespace

int writeReportCsv(CliContext& ctx, const std::string& title, const std::string& file) {
    const ReportDef& report = reportNamed(ctx.app.definition(), title);
    std::string csv = reportCsv(report.build ? report.build(ctx.app.store()) : ReportTable{});
    if (file == "-") {
        ctx.out << csv;
        return 0;
    }
    PathDialogs dialogs(ctx.files, file);
    dialogs.keepOutOf(ctx.dataFolder);
    saveExportFile(dialogs, reportCsvFileName(report.title), csv);
    return 0;
}

void addTransferCommands(CliCommands& commands) {
    commands.push_back({"import", "TABLE FILE",
                        "Add the rows of a CSV or XLSX file as new records of TABLE",
                        importCommand});
    commands.push_back({"export", "TABLE [FILE]",
                        "Write TABLE as CSV to FILE, or to standard output", exportCommand, true});
}

}  // namespace medora
