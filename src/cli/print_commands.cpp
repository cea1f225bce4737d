// print and report --pdf: the documents of a record and the reports as PDF files. They take the
// road of the desktop's print buttons (AppController::printDocument); the print service at its
// end writes the file named on the command line.

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/app_controller.h"
#include "cli/cli.h"
#include "cli/cli_plugin.h"
#include "cli/path_dialogs.h"
#include "cli/record_lookup.h"
#include "documents/pdf/plugin/pdf_plugin.h"
#include "documents/report_printout.h"
#include "l10n/localization.h"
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

// The renderer library beside the program, with its Qt application running for one command.
// Only the commands that print load it, so the others start without Qt.
class LoadedRenderer {
public:
    LoadedRenderer() {
        auto entry = reinterpret_cast<PdfRendererEntry>(
            loadCliPlugin(kPdfRendererLibrary, kPdfRendererEntry, failure_));
        if (!entry) return;
        plugin_ = entry();
        if (!plugin_ || plugin_->abi != kPdfRendererAbi) {
            plugin_ = nullptr;
            failure_ = std::string("The library ") + kPdfRendererLibrary +
                       " belongs to another version of medora-cli.";
            return;
        }
        app_ = plugin_->start();
    }
    ~LoadedRenderer() {
        if (plugin_) plugin_->stop(app_);
    }
    LoadedRenderer(const LoadedRenderer&) = delete;
    LoadedRenderer& operator=(const LoadedRenderer&) = delete;

    // A renderer for AppController::documentRenderer; a library that did not load fails each
    // render with the reason, so the printing road reports it as it reports any render failure.
    std::function<std::string(const DocumentContent&, const BusinessDetails&)> renderer() const {
        return [plugin = plugin_, failure = failure_](const DocumentContent& content,
                                                      const BusinessDetails& business) {
            if (!plugin) throw std::runtime_error(failure);
            std::string pdf, error;
            if (!plugin->render(content, business, localization().currentLanguage(), pdf, error))
                throw std::runtime_error(error);
            return pdf;
        };
    }

private:
    const PdfRendererPlugin* plugin_ = nullptr;
    void* app_ = nullptr;
    std::string failure_;
};

int printToFile(CliContext& ctx, DocumentContent content, const std::string& file) {
    LoadedRenderer renderer;
    ctx.app.documentRenderer = renderer.renderer();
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
