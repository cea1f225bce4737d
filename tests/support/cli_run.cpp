#include "cli_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"

namespace medora::testing {

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

CliRun runCli(const std::string& dataDir, const std::vector<std::string>& args) {
    TempDir streams;
    std::string command = quoted(MEDORA_CLI_PATH) + " --data-dir " + quoted(dataDir);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(streams.file("out")) + " 2>" + quoted(streams.file("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, streams.read("out"), streams.read("err")};
}

}  // namespace medora::testing
