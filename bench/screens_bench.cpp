// The screens of a lab day on a large store, driven as a person would (offscreen), each beside
// the same work done by the engine alone: a search keystroke on Orders to the repainted list
// (slowest of 20), opening an order's detail page, opening each report, opening the patient
// picker and typing three letters, scrolling the orders list from top to bottom.
//
// Usage: screens_bench [DATA_DIR] [ignored...]
// DATA_DIR holds a store as `medora-cli generate` writes it (scripts/bench passes one); without
// it one of 30,000 orders is generated into a temporary folder by the command line.
//
// Background work (the list's query, the dashboard) is queued and run between the window's
// steps, so each figure splits into what the window's thread did (each step must stay under
// 50 ms) and the whole from the key to the repainted screen, painting included. Times are the
// CPU time of the window's thread (the machine is shared). The engine's figures are the same
// functions the command line's `list --search`, `show` and `report` call, in this process, without
// the load.

#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "app/record_rows.h"
#include "l10n/localization.h"
#include "lab/lab_definition.h"
#include "manual_scheduler.h"
#include "memory_secure_store.h"
#include "platform/platform_services.h"
#include "platform/posix/posix_file_system.h"
#include "platform/process.h"
#include "platform/system_clock.h"
#include "platform/system_locales.h"
#include "store/record_store.h"
#include "ui/form/choice_editors.h"
#include "ui/form/ref_picker.h"
#include "ui/records/record_detail_screen.h"
#include "ui/records/record_list_screen.h"
#include "ui/reports/report_screens.h"
#include "ui/root/app_root.h"
#include "ui/shell/home_shell.h"
#include "ui/theme/theme.h"

using namespace medora;
using namespace medora::ui;
namespace fs = std::filesystem;

namespace {

double sink = 0;

// CPU time of this thread in ms: the machine is shared, so wall time would measure the
// neighbours. Background work runs on this thread too, timed apart.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

class Stopwatch {
public:
    Stopwatch() : start_(cpuMs()) {}
    double ms() const { return cpuMs() - start_; }
    void restart() { start_ = cpuMs(); }

private:
    double start_;
};

class EnglishLocales : public SystemLocales {
public:
    std::vector<std::string> preferredLocales() const override { return {"en_GB.UTF-8"}; }
};

// Background work waits in a queue; run() does it, then its done on the window's thread, and
// times both apart.
class BenchScheduler : public medora::testing::ManualScheduler {
public:
    using ManualScheduler::ManualScheduler;
    using Scheduler::runInBackground;
    void runInBackground(std::function<void()> work, std::function<void()> done,
                         Failed failed) override {
        queue_.push_back({std::move(work), std::move(done), std::move(failed)});
    }
    // Runs everything queued (and what it queues); returns the longest done step in ms.
    double run(double& backgroundMs) {
        double longest = 0;
        while (!queue_.empty()) {
            Job job = std::move(queue_.front());
            queue_.erase(queue_.begin());
            Stopwatch t;
            bool ok = true;
            try {
                job.work();
            } catch (const std::exception& e) {
                ok = false;
                if (job.failed) job.failed(e.what());
            }
            backgroundMs += t.ms();
            t.restart();
            if (ok && job.done) job.done();
            QCoreApplication::processEvents();
            longest = std::max(longest, t.ms());
        }
        return longest;
    }

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
        Failed failed;
    };
    std::vector<Job> queue_;
};

struct Step {
    double totalMs = 0;       // key to repainted screen
    double windowMs = 0;      // the longest the window's thread was busy at once
    double backgroundMs = 0;  // off the window's thread
};

class Bench {
public:
    Bench(const std::string& dataDir) : scheduler_(clock_) {
        services_.scheduler = std::shared_ptr<Scheduler>(&scheduler_, [](Scheduler*) {});
        services_.secureStore = std::make_shared<medora::testing::MemorySecureStore>();
        services_.systemLocales = std::make_shared<EnglishLocales>();
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 800);
        AppRootOptions options;
        options.dataDir = dataDir;
        options.lockWait = std::chrono::milliseconds(0);
        options.definition = std::make_shared<const AppDefinition>(laboratoryDefinition());
        root_ = new AppRoot(services_, std::make_shared<PosixFileSystem>(), systemClock_, options,
                            window_.get());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root_);
        window_->show();
        root_->start();
        double ignored = 0;
        // The records load on the storage's own thread; wait for the shell.
        QElapsedTimer waited;
        waited.start();
        while (!root_->shell() && waited.elapsed() < 120000) {
            scheduler_.run(ignored);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (!root_->shell()) {
            std::fprintf(stderr, "the window did not load the store\n");
            std::exit(1);
        }
        settle();
    }
    AppRoot& root() { return *root_; }
    AppController& app() { return root_->controller(); }

    // Runs `action` on the window's thread, then the background work it started, then paints.
    Step measure(const std::function<void()>& action, QWidget* painted = nullptr) {
        Step step;
        Stopwatch total;
        Stopwatch t;
        action();
        QCoreApplication::processEvents();
        step.windowMs = t.ms();
        step.windowMs = std::max(step.windowMs, scheduler_.run(step.backgroundMs));
        t.restart();
        (painted ? painted : window_.get())->repaint();
        step.windowMs = std::max(step.windowMs, t.ms());
        step.totalMs = total.ms();
        return step;
    }
    void settle() {
        double ignored = 0;
        scheduler_.run(ignored);
        QCoreApplication::processEvents();
        scheduler_.run(ignored);
    }
    // Selects the destination whose page is named `name`.
    QWidget* show(const QString& name) {
        for (int i = 0; i < 16; ++i) {
            root_->shell()->select(i);
            settle();
            if (QWidget* page = root_->shell()->page(); page && page->objectName() == name)
                return page;
        }
        return nullptr;
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return window_->findChild<T*>(name);
    }

private:
    ManualClock clock_;
    SystemClock systemClock_;
    BenchScheduler scheduler_;
    PlatformServices services_;
    std::unique_ptr<QWidget> window_;
    AppRoot* root_ = nullptr;
};

double engineMs(const std::function<void()>& work, int runs = 5) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        Stopwatch t;
        work();
        best = std::min(best, t.ms());
    }
    return best;
}

double worstWindow = 0;

void line(const char* what, const Step& s, double engine) {
    worstWindow = std::max(worstWindow, s.windowMs);
    std::printf("%-44s %8.2f ms  window %7.2f ms  engine %8.2f ms  %6.2fx\n", what, s.totalMs,
                s.windowMs, engine, engine > 0 ? s.totalMs / engine : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::shared_ptr<FileSystem> files = nativeFileSystem();
    if (auto assets = Localization::findAssetsDir(*files)) localization().useAssets(*assets, files);
    applyTheme(qapp, Theme::lightTheme());

    std::string dataDir = argc > 1 ? argv[1] : "";
    fs::path temporary;
    if (dataDir.empty() || !fs::is_directory(dataDir)) {
        temporary = fs::temp_directory_path() / ("screens-bench-" + std::to_string(getpid()));
        const std::string command = std::string(MEDORA_CLI_PATH) + " --data-dir '" +
                                    temporary.string() + "' generate --orders 30000 >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not generate a store\n");
            return 1;
        }
        dataDir = temporary.string();
    } else {
        // Its own copy: the window locks and may write the folder it opens.
        temporary = fs::temp_directory_path() / ("screens-bench-" + std::to_string(getpid()));
        fs::copy(dataDir, temporary, fs::copy_options::recursive);
        dataDir = temporary.string();
    }

    int status = 0;
    {
        Bench bench(dataDir);
        const AppDefinition& def = bench.app().definition();
        const RecordStore& store = bench.app().store();
        std::printf("store: %zu orders, %zu patients\n\n", store.countOf("orders"),
                    store.countOf("patients"));
        std::printf("%-44s %11s  %17s  %16s  %7s\n", "", "to screen", "longest step", "", "ratio");

        // Search keystrokes on Orders: twenty, typed and taken back as a person does.
        auto* list = dynamic_cast<RecordListScreen*>(bench.show("tablePage_orders"));
        if (!list) return 1;
        auto* search = list->findChild<QLineEdit*>("searchBox");
        const std::string typed = "ahmed kha";
        std::vector<std::string> texts;
        for (size_t i = 1; i <= typed.size(); ++i) texts.push_back(typed.substr(0, i));
        for (size_t i = typed.size() - 1; i >= 1 && texts.size() < 18; --i)
            texts.push_back(typed.substr(0, i));
        texts.push_back("rs");
        texts.push_back("lab-1");
        // The list made its search texts off the window's thread while it opened, so the first
        // key scans them like the rest.
        Step first, slowest;
        std::string slowestText;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            const Step s = bench.measure([&] { search->setText(QString::fromStdString(text)); });
            if (i == 0) first = s;
            if (i > 0 && s.totalMs > slowest.totalMs) slowest = s, slowestText = text;
            worstWindow = std::max(worstWindow, s.windowMs);
        }
        // A key typed the moment a change lands waits for the texts made again off the window.
        search->clear();
        bench.settle();
        const RecordPtr changed = store.recordsOf("orders").front();
        bench.app().saveRecord(*changed, {{"remarks", Value("checked twice")}});
        const Step atChange = bench.measure([&] { search->setText("a"); });
        worstWindow = std::max(worstWindow, atChange.windowMs);
        const TableDef& orders = def.tableByKey("orders");
        const double firstEngine =
            engineMs([&] { sink += double(listRecords(def, store, orders, texts[0], "").size()); });
        const double searchEngine = engineMs(
            [&] { sink += double(listRecords(def, store, orders, slowestText, "").size()); });
        char label[128];
        std::snprintf(label, sizeof label, "first search key (\"%s\")", texts[0].c_str());
        line(label, first, firstEngine);
        line("a key typed as a change lands (\"a\")", atChange, firstEngine);
        std::snprintf(label, sizeof label, "search keystroke, slowest of the next %zu (\"%s\")",
                      texts.size() - 1, slowestText.c_str());
        line(label, slowest, searchEngine);

        // Scrolling the whole list, a page at a time, each page painted.
        search->clear();
        bench.settle();
        QScrollBar* bar = list->view()->verticalScrollBar();
        Step scroll;
        int pages = 0;
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
            const Step s = bench.measure([&] { bar->setValue(value); }, list->view()->viewport());
            scroll.totalMs += s.totalMs;
            scroll.windowMs = std::max(scroll.windowMs, s.windowMs);
            ++pages;
        }
        // The engine's share: the rows' texts, as `list` prints them.
        const double rowsEngine = engineMs(
            [&] {
                for (const RecordPtr& r : store.recordsOf("orders"))
                    sink += double(recordRow(def, store, *r).summary.size());
            },
            3);
        std::snprintf(label, sizeof label, "scroll orders top to bottom (%d pages)", pages);
        line(label, scroll, rowsEngine);
        std::printf("%-44s %8.2f ms\n", "  per page", scroll.totalMs / std::max(1, pages));

        // An order's detail page.
        const Step detail = bench.measure([&] { list->openRow(list->model()->rowCount() / 2); });
        const RecordPtr shown = list->model()->recordAt(list->model()->rowCount() / 2);
        const TableDef& ordersDef = def.tableByKey("orders");
        const MoneyFormat money = moneyFormatOf(def, store);
        const double showEngine = engineMs([&] {
            sink += double(recordRow(def, store, *shown).summary.size());
            for (const FieldDef& f : ordersDef.fields)
                sink += double(formatFieldValue(def, store, *shown, f.key).size());
            for (const RecordStat& stat : ordersDef.stats)
                if (stat.compute)
                    sink +=
                        double(formatComputedValue(stat.compute(*shown, store), stat.isMoney, money)
                                   .size());
            for (const TableDef* child : childTablesOf(def, ordersDef))
                for (const RecordPtr& r : childRecords(store, *child, *shown))
                    sink += double(recordRow(def, store, *r).summary.size());
        });
        line("open an order's detail", detail, showEngine);
        if (auto* page = bench.find<RecordDetailScreen>("recordDetailScreen"))
            bench.root().popPage(page);
        bench.settle();

        // Each report.
        auto* reports = dynamic_cast<ReportsScreen*>(bench.show("reportsPage"));
        for (size_t i = 0; reports && i < def.reports.size(); ++i) {
            const Step s = bench.measure([&] { reports->openReport(i); });
            const double engine =
                engineMs([&] { sink += double(def.reports[i].build(store).rows.size()); }, 3);
            std::snprintf(label, sizeof label, "open report \"%s\"", def.reports[i].title.c_str());
            line(label, s, engine);
            bench.root().popPage(bench.find("reportScreen"));
            bench.settle();
        }

        // The patient picker of a new order: open it, type three letters.
        list = dynamic_cast<RecordListScreen*>(bench.show("tablePage_orders"));
        const Step form = bench.measure([&] { list->openNew(); });
        line("open a new order (patients listed off the window)", form, 0);
        auto* patient = bench.find<RefFieldEditor>("field_patient");
        Step picker = bench.measure([&] { patient->openPicker(); });
        line("open the patient picker", picker, 0);
        Step letters;
        for (const char* text : {"a", "ah", "ahm"}) {
            const Step s = bench.measure(
                [&] { patient->picker()->searchBox()->setText(QString::fromLatin1(text)); });
            letters.totalMs = std::max(letters.totalMs, s.totalMs);
            letters.windowMs = std::max(letters.windowMs, s.windowMs);
        }
        const TableDef& patients = def.tableByKey("patients");
        const double pickerEngine =
            engineMs([&] { sink += double(listRecords(def, store, patients, "ahm", "").size()); });
        line("picker: slowest of three letters", letters, pickerEngine);
        patient->picker()->hide();

        std::printf(
            "\nslowest of %zu keystrokes %.2f ms (bound 30 ms; a key typed as a change lands "
            "waits %.2f ms for the texts made again off the window); longest window step %.2f ms "
            "(bound 50 ms)\n",
            texts.size(), std::max(first.totalMs, slowest.totalMs), atChange.totalMs, worstWindow);
        status = sink == 42 ? 1 : 0;
    }
    std::error_code ignored;
    if (!temporary.empty()) fs::remove_all(temporary, ignored);
    return status;
}
