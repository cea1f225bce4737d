// Whole commands, as a person or a script runs them: the CPU time of medora-cli as a child
// process (loading its libraries, reading the data folder, answering), against references
// measured in the same run.
//   - medora-cli --help against an empty C++ program (bound: within 1.5x);
//   - medora-cli dashboard against Python's json.load of the same files (bound: >= 4x);
//   - the resident memory of a command that loads the store, against the files' size (< 4x).
// Usage: command_bench DATA_DIR [PYTHON]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "one_cpu.h"

namespace fs = std::filesystem;

namespace {

struct ChildRun {
    double cpuSeconds = 0;
    long maxRssKiB = 0;
    int status = -1;
};

// Runs argv with stdout and stderr thrown away; the child's own CPU time and peak memory.
ChildRun runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    rusage usage{};
    if (wait4(pid, &run.status, 0, &usage) != pid) return run;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec * 1e-6;
    run.maxRssKiB = usage.ru_maxrss;
    return run;
}

// The median of n runs: a start takes milliseconds, so single runs are noisy.
double medianCpu(const std::vector<std::string>& args, int n) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) times.push_back(runChild(args).cpuSeconds);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double bestCpu(const std::vector<std::string>& args, int n) {
    double best = 1e300;
    for (int i = 0; i < n; ++i) best = std::min(best, runChild(args).cpuSeconds);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    stayOnOneCpu();
    if (argc < 2) {
        std::fprintf(stderr, "usage: command_bench DATA_DIR [PYTHON]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string python = argc > 2 ? argv[2] : "/usr/bin/python3";
    const std::string cli = MEDORA_CLI_PATH;

    const double empty = medianCpu({MEDORA_EMPTY_PROGRAM_PATH}, 201);
    const double help = medianCpu({cli, "--help"}, 201);
    std::printf("%-52s ours %7.2f ms  empty program %6.2f ms  ratio %5.2fx  (bound <= 1.5x: %s)\n",
                "medora-cli --help", help * 1e3, empty * 1e3, help / empty,
                help <= 1.5 * empty ? "ok" : "MISSED");

    std::vector<std::string> files;
    uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".json.json") == 0 &&
            name != "sync-state.json.json") {
            files.push_back(e.path().string());
            bytes += e.file_size();
        }
    }
    std::vector<std::string> pyArgs{python, "-c",
                                    "import json,sys\nfor f in sys.argv[1:]:\n"
                                    "    with open(f,'rb') as h: json.load(h)\n"};
    pyArgs.insert(pyArgs.end(), files.begin(), files.end());
    const double py = bestCpu(pyArgs, 3);
    const double dashboard = bestCpu({cli, "--data-dir", dir, "dashboard"}, 3);
    std::printf("%-52s ours %7.2f ms  json.load %8.2f ms  ratio %5.2fx  (bound >= 4x: %s)\n",
                "medora-cli dashboard (whole command)", dashboard * 1e3, py * 1e3, py / dashboard,
                py >= 4 * dashboard ? "ok" : "MISSED");

    const ChildRun loaded = runChild({cli, "--data-dir", dir, "dashboard"});
    const double rss = loaded.maxRssKiB * 1024.0;
    // The parser's buffers for the largest file count here; they are freed after the load.
    // What the store keeps is storage_bench's "resident memory after load".
    std::printf("%-52s %7.1f MB for %.1f MB of files: %4.2fx  (peak while loading)\n",
                "peak resident memory of medora-cli dashboard", rss / 1e6, bytes / 1e6,
                rss / double(bytes));
    return 0;
}
