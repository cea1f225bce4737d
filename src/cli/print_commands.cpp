// print and report --pdf: the documents of a record and the reports as PDF files. They take the
// road of the desktop's print buttons (AppController::printDocument); the print service at its
// end writes the file named on the command line.

#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/app_controller.h"
#include "cli/cli.h"
#include "cli/path_dialogs.h"
#include "cli/record_lookup.h"
#include "documents/pdf/pdf_renderer.h"
#include "documents/pdf/rendering_application.h"
#include "documents/report_printout.h"
#include "platform/clock.h"
#include "platform/print_service.h"

namespace medora {

namespace {

// The PDF goes to the file given, written whole or not at all, or to standard output for "-".
class FilePrintService : public PrintService {
public:
    FilePrintService(FileSystem& files, std::string path, std::ostream& out)
        : files_(files), path_(std::move(path)), out_(out) {}

    void print(const std::string&, const std::string& pdf, Failed) override {
        if (path_ != "-") {
            PathDialogs(files_, path_).saveFile(path_, pdf);
            return;
        }
        out_.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
        if (!out_.flush()) throw std::runtime_error("Standard output could not be written.");
    }

private:
    FileSystem& files_;
    std::string path_;
    std::ostream& out_;
};

int printToFile(CliContext& ctx, DocumentContent content, const std::string& file) {
    // Fonts and the PDF writer need a Qt application; only the commands that print start one.
    char name[] = "medora-cli";
    char* argv[] = {name, nullptr};
    int argc = 1;
    RenderingApplication qt(argc, argv);
    ctx.app.documentRenderer = renderDocument;
    ctx.app.printService = std::make_shared<FilePrintService>(ctx.files, file, ctx.out);
    std::optional<std::string> failure;
    ctx.app.printDocument(std::move(content),
                          [&failure](const std::string& message) { failure = message; });
    // The command line's scheduler renders at once, so the outcome is known by now.
    if (!failure) return 0;
    ctx.err << *failure << '\n';
    return 1;
}

int printCommand(CliContext& ctx) {
    if (ctx.args.size() != 4)
        throw UsageError{"expects TABLE ID-OR-NUMBER \"DOCUMENT LABEL\" FILE.pdf"};
    const TableDef& table = tableNamed(ctx.app.definition(), ctx.args[0]);
    const DocumentDef& document = documentNamed(table, ctx.args[2]);
    RecordPtr record = recordNamed(ctx.app, table, ctx.args[1]);
    return printToFile(ctx, document.build(*record, ctx.app.store()), ctx.args[3]);
}

}  // namespace

int writeReportPdf(CliContext& ctx, const std::string& title, const std::string& file) {
    const ReportDef& report = reportNamed(ctx.app.definition(), title);
    const ReportTable table = report.build ? report.build(ctx.app.store()) : ReportTable{};
    return printToFile(
        ctx,
        reportPrintout(report.title, table, ctx.app.moneyFormat(), ctx.app.clock().localToday()),
        file);
}

void addPrintCommands(CliCommands& commands) {
    commands.push_back({"print", "TABLE ID-OR-NUMBER DOCUMENT FILE",
                        "A record's document (\"Lab report\", \"Bill\") as PDF; \"-\": stdout",
                        printCommand, true});
}

}  // namespace medora
