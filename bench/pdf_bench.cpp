// PDF rendering against the tools people already use to print tables.
//
// In one run: a 2,000-row report printout and 100 laboratory reports rendered by us; the same
// 2,000 rows printed by ReportLab (a platypus table with its header row repeated and "Page N of
// M") and converted from CSV by LibreOffice headless. Bounds: our printout faster than
// ReportLab's and at least 10x faster than LibreOffice's; the 100 lab reports under 2 s.
//
// Given a data folder (a generated store), also the whole command medora-cli report
// "Daily collection" --pdf against ReportLab printing the same rows from the report's CSV.
// Bound: the command faster than ReportLab.
//
// Usage: pdf_bench [DATA_DIR] [PYTHON]
// Times are CPU seconds (ours: this process, or the command's; ReportLab: its own; LibreOffice:
// its processes, which this one waits for), the best of several runs: the machine is shared.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "documents/pdf/pdf_renderer.h"
#include "documents/pdf/rendering_application.h"
#include "documents/report_printout.h"
#include "one_cpu.h"

using namespace medora;
namespace fs = std::filesystem;

namespace {

constexpr size_t kRows = 2000;
constexpr size_t kLabReports = 100;

// The CPU clock of the whole process: it adds up the time of all its threads and leaves out time
// spent waiting and time spent in child processes.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The kernel adds a child to this total only once it has ended and been waited for, and the total
// never goes back to zero. Callers therefore read it before and after a command that has finished
// and take the difference.
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Suits only work done inside this process, since cpuSeconds does not see children. With runs at 0
// the result stays 1e300.
double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

// Runs the command through the shell and collects its stdout; stderr is not captured and the exit
// status is dropped. An empty result means that the pipe could not be opened or that nothing was
// printed, and callers report both as "did not run".
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The rows depend on the index alone, so each run prints the same table. Row i = 28, for example,
// is "01 Mar 2025", "LAB-0029", "Sana Sheikh", "Urine routine", "Rs 2,036": the day wraps to 1 +
// 28 % 28, and 28 * 37 = 1036 leaves 36, padded to three digits after the comma.
std::vector<std::vector<std::string>> reportRows() {
    static const char* names[] = {"Asha Khan",   "Ravi Ahmed",   "Mira Malik", "Imran Butt",
                                  "Sana Sheikh", "Omar Qureshi", "Nida Raza",  "Faisal Iqbal"};
    static const char* tests[] = {"Haemoglobin",          "Lipid profile", "Blood sugar (fasting)",
                                  "Liver function tests", "Urine routine", "Thyroid profile"};
    std::vector<std::vector<std::string>> rows;
    char line[64];
    for (size_t i = 0; i < kRows; ++i) {
        std::vector<std::string> row;
        std::snprintf(line, sizeof line, "%02zu Mar 2025", 1 + i % 28);
        row.push_back(line);
        std::snprintf(line, sizeof line, "LAB-%04zu", i + 1);
        row.push_back(line);
        row.push_back(names[i % 8]);
        row.push_back(tests[i % 6]);
        std::snprintf(line, sizeof line, "Rs %zu,%03zu", 1 + i % 9, (i * 37) % 1000);
        row.push_back(line);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The order must match the order in which reportRows pushes its cells. Both the CSV and our
// printout take their header from here.
const std::vector<std::string> kHeaders{"Date", "Sample number", "Patient", "Tests", "Amount"};

void writeCsv(const fs::path& path, const std::vector<std::vector<std::string>>& rows) {
    std::ofstream out(path, std::ios::binary);
    // Each field is quoted because the amounts contain a comma: an unquoted "Rs 2,036" would be
    // read as two columns. The generated texts hold no quotes of their own.
    auto field = [&](const std::string& text) { out << '"' << text << '"'; };
    for (size_t i = 0; i < kHeaders.size(); ++i) {
        if (i) out << ',';
        field(kHeaders[i]);
    }
    out << '\n';
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) out << ',';
            field(row[i]);
        }
        out << '\n';
    }
}

DocumentContent reportPrintout(const std::vector<std::vector<std::string>>& rows) {
    DocumentContent content{.title = "Daily collection", .dateLine = "07 Mar 2025"};
    // Column 4, counted from zero, is "Amount".
    content.sections.push_back(
        DocumentTable{.headers = kHeaders, .rows = rows, .numericColumns = {4}});
    return content;
}

// A laboratory report as the order's builder makes it: four information lines, two
// departments, remarks and the note, two signatures.
DocumentContent labReport(size_t i) {
    // The third name is in Arabic letters, so with i % 5 twenty of the hundred reports mix a
    // right-to-left script with Latin text.
    static const char* names[] = {"Bilal Ahmed", "Zainab Iqbal",
                                  "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644",
                                  "Mary Achieng", "Arjun Mehta"};
    char number[32];
    std::snprintf(number, sizeof number, "LAB-%04zu", i + 1);
    DocumentContent content{
        .title = "Laboratory report", .subtitle = number, .dateLine = "05 Mar 2025"};
    content.info = {{"Patient", names[i % 5]},
                    {"Patient number", "MR-0007"},
                    {"Age / gender", "35 years / Male"},
                    {"Referred by", "Dr. Sana Qureshi, City Clinic"}};
    const std::vector<std::string> headers{"Test", "Result", "Unit", "Normal range", "Flag"};
    // The rows differ on purpose in shape: a flagged result, a pending one with an empty unit, and
    // plain ones with an empty flag. The next table adds a range with an upper limit only.
    content.sections.push_back(
        DocumentTable{.title = "Haematology",
                      .headers = headers,
                      .rows = {{"Haemoglobin", "10.8", "g/dL", "12 \u2013 16", "LOW"},
                               {"Platelet count", "Pending", "", "150 \u2013 400", ""},
                               {"White cell count", "7.2", "10^9/L", "4 \u2013 11", ""}}});
    content.sections.push_back(
        DocumentTable{.title = "Biochemistry",
                      .headers = headers,
                      .rows = {{"Total cholesterol", "228", "mg/dL", " \u2013 200", "HIGH"},
                               {"Blood sugar (fasting)", "92", "mg/dL", "70 \u2013 110", ""}}});
    content.notes =
        "Fasting sample.\nResults flagged HIGH or LOW are outside the normal range. Please discuss "
        "them with your doctor.";
    content.signatures = {"Lab technologist", "Pathologist"};
    return content;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// A whole command as a child process, output thrown away: its CPU seconds, or a negative
// number when it failed.
double commandCpuSeconds(const std::vector<std::string>& args) {
    // The pointers lead into the strings of args, which outlive the execv call, and execv needs
    // the closing null. No shell is involved, so a title with a space stays one argument, and
    // args[0] must be a path because PATH is not searched.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which exit would run and flush a second time; the 127 then reaches the
        // parent as a failure.
        _exit(127);
    }
    int status = -1;
    rusage usage{};
    // wait4 gives the usage of this one child, so no before-and-after difference is needed as with
    // childCpuSeconds.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    // A crash or an error exit must not count as a run, or a command that fails early would look
    // like the fastest one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // User and system time are added before scaling, so microseconds may pass a full second:
    // 900000 + 300000 gives 1.2 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Counts the header line too, and gives 0 when the file cannot be opened.
size_t lineCount(const fs::path& path) {
    std::ifstream in(path);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// medora-cli report "Daily collection" --pdf on the store, start to finish, against ReportLab
// printing the report's rows (its CSV, made by the same command beforehand).
void storeReport(const fs::path& store, const fs::path& work, const std::string& python) {
    const std::string title = "Daily collection";
    const fs::path csv = work / "daily.csv";
    // Not timed: only the sign of the result is used. It has to come first, because ReportLab
    // reads this CSV and the row count printed below is taken from it.
    if (commandCpuSeconds({MEDORA_CLI_PATH, "--data-dir", store.string(), "report", title, "--csv",
                           csv.string()}) < 0) {
        std::printf("\"%s\" of the store: the CSV could not be made\n", title.c_str());
        return;
    }
    double ours = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double run =
            commandCpuSeconds({MEDORA_CLI_PATH, "--data-dir", store.string(), "report", title,
                               "--pdf", (work / "daily.pdf").string()});
        if (run < 0) {
            std::printf("\"%s\" of the store: the command failed\n", title.c_str());
            return;
        }
        ours = std::min(ours, run);
    }
    const std::string answer = commandOutput(
        python + " " + MEDORA_BENCH_DIR "/pdf_reference.py reportlab " + csv.string() + " " +
        MEDORA_BENCH_DIR "/../assets/fonts " + (work / "daily-reportlab.pdf").string());
    // atof gives 0 for text that does not start with a number, so an empty answer or an error
    // message fails the "> 0" tests below and is printed as it stands.
    const double reportlab = std::atof(answer.c_str());
    // ReportLab as a whole run too, from the interpreter's start to the file written.
    double reportlabWhole = 1e300;
    // Skipped when the rendering above gave no time, since the whole run would have nothing to be
    // compared with.
    for (int i = 0; i < 3 && reportlab > 0; ++i)
        reportlabWhole = std::min(
            reportlabWhole, commandCpuSeconds({python, MEDORA_BENCH_DIR "/pdf_reference.py", "once",
                                               csv.string(), MEDORA_BENCH_DIR "/../assets/fonts",
                                               (work / "daily-reportlab.pdf").string()}));
    std::printf("medora-cli report \"%s\" --pdf on %s (%zu rows with the header):\n", title.c_str(),
                store.filename().c_str(), lineCount(csv));
    std::printf("  ours, whole command: %.3f s\n", ours);
    if (reportlab > 0) {
        std::printf(
            "  ReportLab rendering alone: %.3f s  (ours %.2fx faster; bound: faster than "
            "ReportLab, %s)\n",
            reportlab, reportlab / ours, verdict(ours < reportlab));
        // A failed run returns -1 and std::min keeps it, so a single failure among the three
        // leaves this line out.
        if (reportlabWhole > 0 && reportlabWhole < 1e300)
            std::printf(
                "  ReportLab, whole run (interpreter, imports, CSV, rendering): %.3f s  "
                "(ours %.2fx faster)\n",
                reportlabWhole, reportlabWhole / ours);
    } else {
        std::printf("  ReportLab:   %s\n", answer.empty() ? "did not run" : answer.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the application object and the first child process, because threads and
    // processes inherit the CPU choice only if they are created after it.
    stayOnOneCpu();
    // A folder already set in the environment wins; otherwise the assets beside the benchmark are
    // used.
    if (!std::getenv("MEDORA_ASSETS_DIR"))
        setenv("MEDORA_ASSETS_DIR", MEDORA_BENCH_DIR "/../assets", 1);
    const std::string python = argc > 2 ? argv[2] : "/usr/bin/python3";
    // With a count of 1 the application object is told of the program name only, not of DATA_DIR
    // and PYTHON, which main reads through argc.
    int qtArgc = 1;
    RenderingApplication app(qtArgc, argv);

    // The process id keeps two benchmarks running at once out of each other's files.
    const fs::path work =
        fs::temp_directory_path() / ("medora-pdf-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const BusinessDetails business{"City Diagnostic Lab", "12 Mall Road, Lahore", "+92 42 555 0101",
                                   "Thank you for choosing us."};
    // One set of rows feeds both the CSV and our printout, so all the tools print the same data.
    const auto rows = reportRows();
    writeCsv(work / "report.csv", rows);

    // Ours.
    renderDocument(labReport(0), business);  // fonts load once, outside the timing
    // Collects the sizes of the rendered documents, so that the results are used and the exit
    // status can tell whether anything was produced.
    size_t bytes = 0;
    const DocumentContent printout = reportPrintout(rows);
    const double ours = bestOf(3, [&] { bytes = renderDocument(printout, business).size(); });
    // Built before the clock starts, so the figure covers rendering alone. Each timed run renders
    // the full hundred.
    std::vector<DocumentContent> reports;
    for (size_t i = 0; i < kLabReports; ++i) reports.push_back(labReport(i));
    const double labReports = bestOf(3, [&] {
        for (const DocumentContent& report : reports)
            bytes += renderDocument(report, business).size();
    });

    // ReportLab.
    const std::string reference = std::string(MEDORA_BENCH_DIR) + "/pdf_reference.py";
    const std::string answer = commandOutput(
        python + " " + reference + " reportlab " + (work / "report.csv").string() + " " +
        MEDORA_BENCH_DIR "/../assets/fonts " + (work / "reportlab.pdf").string());
    const double reportlab = std::atof(answer.c_str());

    // LibreOffice, with a profile of its own; the first run makes the profile and is not timed.
    double libreoffice = 0;
    // The separate profile also matters for the timing: with a shared one, soffice may hand the
    // file to an instance that is already open, whose CPU time would not count among our children.
    const std::string soffice = "soffice -env:UserInstallation=file://" +
                                (work / "profile").string() +
                                " --headless --convert-to pdf --outdir " + (work / "lo").string() +
                                " " + (work / "report.csv").string() + " >/dev/null 2>&1";
    const bool haveLibreOffice = std::system("command -v soffice >/dev/null 2>&1") == 0;
    if (haveLibreOffice) {
        std::system(soffice.c_str());
        libreoffice = 1e300;
        for (int i = 0; i < 2; ++i) {
            // std::system returns after the shell has ended, so the difference covers just this
            // conversion.
            const double start = childCpuSeconds();
            std::system(soffice.c_str());
            libreoffice = std::min(libreoffice, childCpuSeconds() - start);
        }
    }

    std::printf("2,000-row report printout (%zu rows):\n", kRows);
    std::printf("  ours:        %.3f s\n", ours);
    if (reportlab > 0)
        std::printf(
            "  ReportLab:   %.3f s  (ours %.1fx faster; bound: faster than ReportLab, %s)\n",
            reportlab, reportlab / ours, verdict(ours < reportlab));
    else
        std::printf("  ReportLab:   %s\n", answer.empty() ? "did not run" : answer.c_str());
    if (haveLibreOffice)
        std::printf("  LibreOffice: %.3f s  (ours %.1fx faster; bound: at least 10x, %s)\n",
                    libreoffice, libreoffice / ours, verdict(libreoffice >= 10 * ours));
    else
        std::printf("  LibreOffice: not installed (scripts/setup libreoffice-calc-nogui)\n");
    // labReports is the time for all the reports together: 0.5 s would print as 5.0 ms each.
    std::printf("100 laboratory reports: %.3f s, %.1f ms each (bound: under 2 s, %s)\n", labReports,
                labReports * 1e3 / kLabReports, verdict(labReports < 2));
    // A first argument that is not a folder skips this part, which lets PYTHON be given without a
    // store.
    if (argc > 1 && fs::is_directory(argv[1])) storeReport(argv[1], work, python);
    // Must stay after storeReport, which writes its CSV and PDFs into the same folder.
    fs::remove_all(work);
    // A missed bound is only printed; the status is 1 only when rendering gave no bytes at all.
    return bytes > 0 ? 0 : 1;
}
