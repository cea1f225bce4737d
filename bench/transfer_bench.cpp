// Import speed and memory against the tools people already use for spreadsheets.
//
// Generates a 200,000-row patients CSV and the largest patients workbook whose sheet XML the
// 32 MiB entry limit admits, then prints, in one run: our readImportFile + the store side of
// importRows (the final save is left out: a table that large is over the 8 MiB file limit
// anyway), Python's csv module and pandas.read_csv reading the CSV, openpyxl in read-only mode
// reading the workbook, and the peak memory of our XLSX import against its sheet XML.
// Bounds: CSV at least 3x faster than the csv module, XLSX at least 10x faster than openpyxl,
// peak XLSX memory under 8x the inflated sheet XML.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_controller.h"
#include "bench_apps.h"
#include "model/definition.h"
#include "one_cpu.h"
#include "platform/memory.h"
#include "transfer/import_error.h"
#include "transfer/import_rows.h"
#include "transfer/import_sheet.h"
#include "transfer/xlsx_archive.h"

using namespace medora;
namespace fs = std::filesystem;

namespace {

const char* const kPython = "/usr/bin/python3";
constexpr size_t kCsvRows = 200000;
constexpr uint64_t kSheetLimit = XlsxArchive::kMaxEntryBytes;

AppDefinition patientsDefinition() {
    AppDefinition def;
    def.id = "bench";
    TableDef t;
    t.key = "patients";
    t.pluralLabel = "Patients";
    t.singularLabel = "Patient";
    t.titleField = "name";
    t.numberPrefix = "MR-";
    t.fields = {
        FieldDef{.key = "name", .label = "Name", .required = true},
        FieldDef{.key = "age", .label = "Age (years)", .type = FieldType::Number},
        FieldDef{.key = "gender",
                 .label = "Gender",
                 .type = FieldType::Choice,
                 .options = {"Male", "Female", "Other"}},
        FieldDef{.key = "phone", .label = "Phone", .type = FieldType::Phone},
        FieldDef{.key = "email", .label = "Email", .type = FieldType::Email},
        FieldDef{.key = "address", .label = "Address"},
    };
    def.tables.push_back(std::move(t));
    return def;
}

std::string readFile(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

void writeCsv(const fs::path& path, size_t rows) {
    static const char* first[] = {"Asha", "Ravi", "Mira", "Imran",
                                  "Sana", "Omar", "Nida", "Faisal"};
    static const char* last[] = {"Khan", "Ahmed", "Malik", "Butt", "Sheikh", "Qureshi", "Raza"};
    static const char* cities[] = {"Lahore", "Karachi", "Multan", "Quetta", "Peshawar"};
    static const char* genders[] = {"Male", "Female", "Other"};
    std::string out = "Name,Age (years),Gender,Phone,Email,Address\n";
    char line[256];
    for (size_t i = 0; i < rows; ++i) {
        int n = std::snprintf(
            line, sizeof line, "%s %s %zu,%zu,%s,0300-%07zu,p%zu@mail.pk,\"%zu Mall Rd, %s\"\n",
            first[i % 8], last[i % 7], i, 1 + i % 90, genders[i % 3], i, i, i % 500, cities[i % 5]);
        out.append(line, static_cast<size_t>(n));
    }
    std::ofstream(path, std::ios::binary) << out;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// CPU seconds of this process, best of a few runs: the machine may be shared with other work,
// so wall time would measure the neighbours. The Python side measures the same way.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double seconds(const std::function<void()>& fn, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        double start = cpuSeconds();
        fn();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

SystemClock benchClock;
InlineScheduler benchScheduler;

// Reads the file, builds the sheet and adds its rows to a fresh store, which is handed back.
std::unique_ptr<AppController> importFile(const fs::path& path, const fs::path& dataDir,
                                          size_t& count) {
    auto app = bench::memoryApp(patientsDefinition(), benchClock, benchScheduler);
    std::string bytes = readFile(path);
    prepareHeapForBulkLoad(bytes.size());
    ImportSheet sheet = readImportBytes(std::move(bytes), path.filename().string());
    count = importRows(*app, app->definition().tables.front(), std::move(sheet)).count;
    return app;
}

// Best CPU time of a few imports. The store of one run is torn down before the next starts,
// outside the measured time: an import ends when its records are in the store.
double importSeconds(const fs::path& path, const fs::path& dataDir, size_t& count,
                     int repeats = 3) {
    double best = 1e300;
    std::unique_ptr<AppController> last;
    for (int i = 0; i < repeats; ++i) {
        last.reset();
        double start = cpuSeconds();
        last = importFile(path, dataDir, count);
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

// The inflated size of the sheet XML; past the entry limit, more than the limit.
uint64_t sheetXmlBytes(const fs::path& workbook) {
    std::string bytes = readFile(workbook);
    try {
        XlsxArchive zip(bytes);
        auto sheet = zip.read("xl/worksheets/sheet1.xml");
        return sheet ? sheet->size() : 0;
    } catch (const ImportError&) {
        return kSheetLimit + 1;
    }
}

size_t statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// Writes a workbook of the first `rows` rows of the CSV through openpyxl.
bool makeWorkbook(const fs::path& csv, size_t rows, const fs::path& out, const fs::path& work) {
    fs::path part = work / "part.csv";
    std::ifstream in(csv);
    std::ofstream o(part);
    std::string line;
    for (size_t i = 0; i <= rows && std::getline(in, line); ++i) o << line << "\n";
    o.close();
    std::string answer =
        run(std::string(kPython) + " " + MEDORA_BENCH_DIR "/transfer_bench.py make-xlsx '" +
            part.string() + "' '" + out.string() + "'");
    if (answer != "0") {
        std::cout << "  workbook: cannot be made with openpyxl (" << answer << ")\n";
        return false;
    }
    return true;
}

struct ChildRun {
    double cpuSeconds = 0;
    long maxRssKiB = 0;
    int status = -1;
};

// Runs the command as a child, output thrown away, and reports its own CPU time and peak
// memory: "<seconds> <KiB> <status>". A child forked from this (large) process would count the
// pages it shares with it as its own peak until it runs the command, so the command is started
// from a fresh copy of this program in the --measure mode, which is small.
ChildRun measureChild(char** argv) {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execv(argv[0], argv);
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

// A whole command as a child process: its own CPU time and peak memory, output thrown away.
ChildRun runChild(const std::vector<std::string>& args) {
    std::string command = "'" + fs::canonical("/proc/self/exe").string() + "' --measure";
    for (const std::string& a : args) command += " '" + a + "'";
    std::istringstream answer(run(command));
    ChildRun child;
    answer >> child.cpuSeconds >> child.maxRssKiB >> child.status;
    return child;
}

// The first `rows` patients of the CSV as a workbook written by LibreOffice Calc (shared
// strings, its own styles), converted headless with a profile of its own.
bool makeLibreOfficeWorkbook(const fs::path& csv, size_t rows, const fs::path& out,
                             const fs::path& work) {
    fs::path part = work / "libreoffice.csv";
    std::ifstream in(csv);
    std::ofstream o(part);
    std::string line;
    for (size_t i = 0; i <= rows && std::getline(in, line); ++i) o << line << "\n";
    o.close();
    fs::path outDir = work / "libreoffice";
    fs::create_directories(outDir);
    run("soffice --headless --norestore '-env:UserInstallation=file://" +
        (work / "libreoffice-profile").string() +
        "' --infilter=CSV:44,34,76,1 --convert-to xlsx --outdir '" + outDir.string() + "' '" +
        part.string() + "' >/dev/null 2>&1");
    fs::path made = outDir / "libreoffice.xlsx";
    if (!fs::exists(made)) return false;
    fs::rename(made, out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    stayOnOneCpu();
    std::cout << std::unitbuf;
    if (argc >= 3 && std::string(argv[1]) == "--measure") {
        ChildRun child = measureChild(argv + 2);
        std::cout << child.cpuSeconds << " " << child.maxRssKiB << " " << child.status << "\n";
        return 0;
    }
    // Child mode: one XLSX import in a fresh process, printing its peak memory growth in KiB.
    if (argc == 3 && std::string(argv[1]) == "--xlsx-memory") {
        size_t before = statusKiB("VmRSS:");
        fs::path data = fs::path(argv[2]).parent_path() / "memory-data";
        size_t count = 0;
        auto app = importFile(argv[2], data, count);
        std::cout << (statusKiB("VmHWM:") - before) << " " << count << "\n";
        return 0;
    }

    fs::path work =
        fs::temp_directory_path() / ("medora-transfer-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path csv = work / "patients.csv";
    writeCsv(csv, kCsvRows);
    std::cout << "CSV: " << kCsvRows << " patients, " << fs::file_size(csv) / 1e6 << " MB\n";

    size_t count = 0;
    // Ours and the csv module take turns, and each side keeps its best: a shared machine's speed
    // drifts over seconds, and taking turns lets both sides meet the same states.
    double ours = 1e300, pyBest = 1e300;
    std::string pyCsv;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, importSeconds(csv, work / "data", count));
        pyCsv = run(std::string(kPython) + " " MEDORA_BENCH_DIR "/transfer_bench.py csv '" +
                    csv.string() + "'");
        if (pyCsv.rfind("missing", 0) == 0) break;
        pyBest = std::min(pyBest, std::stod(pyCsv));
        pyCsv = std::to_string(pyBest);
    }
    std::cout << "  medora readImportFile + importRows (no save): " << ours << " s (" << count
              << " records)\n";
    std::string csvBytes = readFile(csv);
    double reading = seconds([&] { count = readImportFile(csvBytes, "patients.csv").rowCount(); });
    std::cout << "  medora readImportFile alone: " << reading << " s (" << count << " rows)\n";
    std::string pandas =
        run(std::string(kPython) + " " MEDORA_BENCH_DIR "/transfer_bench.py pandas '" +
            csv.string() + "'");
    std::cout << "  python csv module reading: " << pyCsv << " s\n  pandas.read_csv: " << pandas
              << " s\n";
    if (pyCsv.rfind("missing", 0) != 0) {
        std::cout << "  ratio csv module / medora import: " << std::stod(pyCsv) / ours
                  << "x (bound: at least 3x)\n";
        std::cout << "  ratio csv module / medora reading alone: " << std::stod(pyCsv) / reading
                  << "x\n";
    }
    if (pandas.rfind("missing", 0) != 0)
        std::cout << "  ratio pandas / medora: " << std::stod(pandas) / ours << "x\n";

    // The largest workbook whose sheet XML stays under the entry limit: measure a sample, scale.
    fs::path xlsx = work / "patients.xlsx";
    size_t rows = 10000;
    if (!makeWorkbook(csv, rows, xlsx, work)) return 0;
    double perRow = static_cast<double>(sheetXmlBytes(xlsx)) / static_cast<double>(rows);
    rows = static_cast<size_t>(static_cast<double>(kSheetLimit) / perRow * 0.998);
    for (;;) {
        makeWorkbook(csv, rows, xlsx, work);
        if (sheetXmlBytes(xlsx) <= kSheetLimit) break;
        rows = rows * 995 / 1000;
    }
    uint64_t sheetBytes = sheetXmlBytes(xlsx);
    std::cout << "XLSX (openpyxl): " << rows << " patients, file " << fs::file_size(xlsx) / 1e6
              << " MB, sheet XML " << sheetBytes / 1048576.0 << " MiB\n";
    double oursX = importSeconds(xlsx, work / "data", count);
    std::cout << "  medora readImportFile + importRows (no save): " << oursX << " s (" << count
              << " records)\n";
    std::string xlsxBytes = readFile(xlsx);
    double readingX =
        seconds([&] { count = readImportFile(xlsxBytes, "patients.xlsx").rowCount(); });
    std::cout << "  medora readImportFile alone: " << readingX << " s (" << count << " rows)\n";
    xlsxBytes = {};
    std::string py =
        run(std::string(kPython) + " " MEDORA_BENCH_DIR "/transfer_bench.py openpyxl '" +
            xlsx.string() + "'");
    std::cout << "  openpyxl read-only reading: " << py << " s\n";
    if (py.rfind("missing", 0) != 0)
        std::cout << "  ratio openpyxl / medora: " << std::stod(py) / oursX
                  << "x (bound: at least 10x)\n";

    std::string memory = run("'" + fs::canonical("/proc/self/exe").string() + "' --xlsx-memory '" +
                             xlsx.string() + "'");
    size_t peakKiB = std::strtoull(memory.c_str(), nullptr, 10);
    std::cout << "  peak memory growth of the XLSX import: " << peakKiB / 1024.0
              << " MiB = " << (peakKiB * 1024.0) / static_cast<double>(sheetBytes)
              << "x the sheet XML (bound: under 8x)\n";

    // A 60,000-row workbook as LibreOffice Calc writes it (shared strings), imported by the
    // whole command (read, map, save), against openpyxl read-only merely reading it.
    fs::path libre = work / "libreoffice.xlsx";
    constexpr size_t kLibreRows = 60000;
    if (!makeLibreOfficeWorkbook(csv, kLibreRows, libre, work)) {
        std::cout << "XLSX (LibreOffice): not made (scripts/setup libreoffice-calc-nogui)\n";
    } else {
        uint64_t libreSheet = sheetXmlBytes(libre);
        std::cout << "XLSX (LibreOffice): " << kLibreRows << " patients, file "
                  << fs::file_size(libre) / 1e6 << " MB, sheet XML " << libreSheet / 1048576.0
                  << " MiB\n";
        std::string libreBytes = readFile(libre);
        double readingL =
            seconds([&] { count = readImportFile(libreBytes, "patients.xlsx").rowCount(); });
        libreBytes = {};
        std::cout << "  medora readImportFile alone: " << readingL << " s (" << count
                  << " rows), per row " << readingL / double(count) * 1e6 << " us against "
                  << readingX / double(rows) * 1e6 << " us on openpyxl's inline strings\n";
        double whole = 1e300;
        long peakKiB = 0;
        for (int i = 0; i < 3; ++i) {
            fs::path data = work / ("libreoffice-data-" + std::to_string(i));
            ChildRun r = runChild({MEDORA_CLI_PATH, "--data-dir", data.string(), "import",
                                   "patients", libre.string()});
            if (r.status != 0) std::cout << "  (the import command failed)\n";
            whole = std::min(whole, r.cpuSeconds);
            peakKiB = std::max(peakKiB, r.maxRssKiB);
            fs::remove_all(data);
        }
        std::cout << "  medora-cli import patients (whole command, saved): " << whole << " s\n";
        std::string pyL =
            run(std::string(kPython) + " " MEDORA_BENCH_DIR "/transfer_bench.py openpyxl '" +
                libre.string() + "'");
        std::cout << "  openpyxl read-only reading: " << pyL << " s\n";
        if (pyL.rfind("missing", 0) != 0)
            std::cout << "  ratio openpyxl / medora-cli import: " << std::stod(pyL) / whole
                      << "x (bound: at least 15x)\n";
        std::cout << "  peak memory of the whole command: " << peakKiB / 1024.0
                  << " MiB = " << (peakKiB * 1024.0) / static_cast<double>(libreSheet)
                  << "x the sheet XML (bound: under 8x)\n";
    }

    fs::remove_all(work);
    return 0;
}
