// medora-cli built without printing (Qt) and sync (libcurl, OpenSSL), as the Windows engine
// build makes it: the commands are absent, and a report asked for as PDF is refused.

#include "cli/cli.h"

namespace medora {

void addPrintCommands(CliCommands&) {}

void addSyncCommands(CliCommands&) {}

int writeReportPdf(CliContext&, const std::string&, const std::string&) {
    throw UsageError{"this medora-cli is built without PDF output"};
}

}  // namespace medora
