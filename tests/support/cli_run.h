#pragma once
// medora-cli run as a user runs it, as a child process over a data folder of the test's.

#include <string>
#include <vector>

namespace medora::testing {

struct CliRun {
    int code = -1;    // the exit code; -1 when the program did not exit by itself
    std::string out;  // standard output, whole (a PDF written to "-" too)
    std::string err;
};

// medora-cli --data-dir dataDir args..., each argument passed as it is.
CliRun runCli(const std::string& dataDir, const std::vector<std::string>& args);

}  // namespace medora::testing
