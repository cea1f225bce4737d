#pragma once
// medora-sync-server as a child process on 127.0.0.1, for the end-to-end tests and the sync
// benchmark. The path comes from the build (MEDORA_SYNC_SERVER_PATH).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace medora::testing {

inline std::string runServerCommand(const std::string& args) {
    std::string command = std::string(MEDORA_SYNC_SERVER_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// medora-sync-server as a child process; the port is read from its first line.
class ServerProcess {
public:
    explicit ServerProcess(std::string db) : db_(std::move(db)) {}
    ~ServerProcess() { stop(); }

    std::string addAccount(const std::string& name) {
        std::string out = runServerCommand("--db " + db_ + " account add " + name);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out.substr(out.rfind('\n') + 1);
    }
    // Extra arguments go after --listen (--rate, --burst).
    void start(int port = 0, std::vector<std::string> extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            std::string listen = "127.0.0.1:" + std::to_string(port);
            std::vector<std::string> args = {MEDORA_SYNC_SERVER_PATH, "--db", db_, "--listen",
                                             listen};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MEDORA_SYNC_SERVER_PATH, argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server prints its address once it listens.
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        size_t colon = line.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error("no server: " + line);
        port_ = std::stoi(line.substr(colon + 1));
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/sync/"; }

private:
    std::string db_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace medora::testing
