// The desktop's start-up on a large store: from starting the medora process to the first
// painted shell, beside medora-cli dashboard on the same store (the bound: within 2x), and the
// longest time the GUI thread is busy in the seconds after the first frame (aim: under 100 ms).
//   desktop_bench STORE_FOLDER

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct DesktopRun {
    double firstPaintMs = -1;
    long stallMs = -1;
};

DesktopRun runDesktop(const std::string& store) {
    const std::string command = "MEDORA_STARTUP_PROBE=3 QT_QPA_PLATFORM=offscreen '" +
                                std::string(MEDORA_HOST_PATH) + "' --data-dir '" + store +
                                "' 2>&1 >/dev/null";
    DesktopRun run;
    const auto start = Clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text(line);
        if (text.rfind("shell-painted", 0) == 0) run.firstPaintMs = millisSince(start);
        if (text.rfind("longest-stall-ms ", 0) == 0) run.stallMs = std::atol(line + 17);
    }
    pclose(out);
    return run;
}

double runCli(const std::string& store) {
    const std::string command =
        "'" + std::string(MEDORA_CLI_PATH) + "' --data-dir '" + store + "' dashboard >/dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_bench STORE_FOLDER\n");
        return 2;
    }
    const std::string store = argv[1];
    // The best of three of each, so a cold disk cache does not decide.
    double cli = 1e18, paint = 1e18;
    long stall = -1;
    for (int i = 0; i < 3; ++i) {
        cli = std::min(cli, runCli(store));
        const DesktopRun run = runDesktop(store);
        if (run.firstPaintMs < 0) {
            std::fprintf(stderr, "medora did not paint its shell\n");
            return 1;
        }
        paint = std::min(paint, run.firstPaintMs);
        stall = std::max(stall, run.stallMs);
    }
    std::printf("process start to first painted shell: %8.1f ms\n", paint);
    std::printf("medora-cli dashboard on the same store: %8.1f ms\n", cli);
    std::printf("ratio shell / cli:                      %8.2f  (bound: 2.00)\n", paint / cli);
    std::printf("longest GUI-thread stall after the first frame: %ld ms  (aim: under 100)\n",
                stall);
    return 0;
}
