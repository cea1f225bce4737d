#include "ui/root/app_root.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QTranslator>
#include <QVBoxLayout>
#include <future>

#include "app/app_controller.h"
#include "app/restore_points.h"
#include "app/update_check.h"
#include "base/errors.h"
#include "documents/pdf/pdf_renderer.h"
#include "l10n/language.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/qt/fallback_secure_store.h"
#include "platform/scheduler.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "sync/client/deferred_writes.h"
#include "sync/client/sync_controller.h"
#include "sync/client/sync_engine.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_bar.h"
#include "ui/common/page.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui/print/preview_print_service.h"
#include "ui/root/desktop_backend.h"
#include "ui/root/startup_probe.h"
#include "ui/root/unsaved_changes.h"
#include "ui/shell/home_shell.h"

namespace medora::ui {

namespace {

const char* const kFolderProblem =
    translatable("The data folder {folder} could not be opened ({reason}).");

// The file beside the records where the language and device id go without a secure store.
constexpr const char* kFallbackFile = "device-settings.json";

}  // namespace

QTranslator* loadQtTranslations(const std::string& code) {
    if (code == "en") return nullptr;
    auto* translator = new QTranslator;
    if (!translator->load(QLocale(QString::fromStdString(code)), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    translator->moveToThread(QCoreApplication::instance()->thread());
    return translator;
}

AppRoot::AppRoot(PlatformServices services, std::shared_ptr<FileSystem> files, const Clock& clock,
                 AppRootOptions options, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      files_(std::move(files)),
      options_(std::move(options)),
      theme_(Theme::forMode(options_.dark)) {
    setObjectName("appRoot");
    setAttribute(Qt::WA_StyledBackground);
    AppDefinition definition = *options_.definition;
    std::optional<std::string> dataDir;
    if (!options_.dataDir.empty()) dataDir = options_.dataDir;
    auto json = std::make_unique<JsonFolderBackend>(*files_, definition.id, dataDir);
    json_ = json.get();
    auto backend = std::make_unique<DesktopBackend>(std::move(json));
    backend_ = backend.get();
    app_ = std::make_unique<AppController>(std::move(definition), clock, *services_.scheduler,
                                           std::move(backend));
    values_ = std::make_unique<FormValuesPrompt>();
    // Documents open in a preview first; its "Print…" goes on to the host's print service.
    services_.printService = std::make_shared<PreviewPrintService>(
        *services_.scheduler, theme_, this, services_.printService, services_.fileDialogs);
    app_->documentRenderer = renderDocument;
    app_->printService = services_.printService;
    context_ = std::make_unique<AppContext>(AppServices{.controller = app_.get(),
                                                        .scheduler = services_.scheduler.get(),
                                                        .theme = &theme_,
                                                        .navigation = this,
                                                        .values = values_.get(),
                                                        .language = this,
                                                        .fileDialogs = services_.fileDialogs,
                                                        .urlOpener = services_.urlOpener,
                                                        .printService = services_.printService});
    values_->setContext(*context_);
    // Asked once per run, when the title bar is first built; the frame shows what it found.
    updates_ =
        std::make_unique<UpdateCheck>(*services_.scheduler, services_.http, downloadBaseUrl());
    updates_->onFinished = [this](const std::string&) {
        if (shell_) shell_->rebuildFrame();
    };
    context_->setUpdateCheck(updates_.get());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Above every page, the shell and pushed pages alike, until the changes are on disk.
    unsavedNotice_ = new UnsavedNotice(*app_, theme_, this);
    column->addWidget(unsavedNotice_);
    auto* pages = new QWidget(this);
    column->addWidget(pages, 1);
    stack_ = new QStackedLayout(pages);
    waiting_ = new QWidget(this);
    waiting_->setObjectName("waitingPage");
    auto* centre = new QVBoxLayout(waiting_);
    centre->addWidget(new BusyIndicator(theme_.primary, waiting_), 0, Qt::AlignCenter);
    stack_->addWidget(waiting_);
    messageBar_ = new MessageBar(*services_.scheduler, this);
    if (parent) {
        closeGuard_ = new CloseGuard(*app_, *backend_, *services_.scheduler, services_.fileDialogs,
                                     parent->window(), this);
        closeGuard_->onMessage = [this](const std::string& text) {
            messageBar_->showText(QString::fromStdString(text));
        };
    }

    // The language may change on a background thread (start-up, the menu's store write).
    languageListener_ = localization().addListener([this] {
        QPointer<AppRoot> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self) return;
                const std::string code = localization().currentLanguage();
                self->services_.scheduler->runInBackground(
                    [] {},
                    [self, translator = loadQtTranslations(code)] {
                        if (self) self->applyLanguage(translator);
                    });
            },
            Qt::QueuedConnection);
    });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { showShortcuts(); });
}

AppRoot::~AppRoot() {
    localization().removeListener(languageListener_);
    // Screens hold the controller; they go before it does.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    delete qtTranslations_;
    // What sync still had to write reaches the disk and the secure store before the end.
    sync_.reset();
    if (syncFile_) syncFile_->drain();
    if (syncSecrets_) syncSecrets_->drain();
    backend_->flush();
    lock_.reset();  // only once the last save is on disk
}

void AppRoot::finishWrites() {
    backend_->flush();
    // The writer posts each outcome to this thread.
    QCoreApplication::sendPostedEvents();
}

void AppRoot::start() {
    std::vector<std::string> tables;
    for (const TableDef& table : app_->definition().tables) tables.push_back(table.key);
    auto secure = services_.secureStore;
    auto locales = services_.systemLocales;
    QPointer<AppRoot> self(this);
    DesktopBackend* backend = backend_;
    JsonFolderBackend* json = json_;
    const Clock* clock = &app_->clock();
    auto language = options_.language;
    auto translator = std::make_shared<QTranslator*>(nullptr);
    auto folder = std::make_shared<std::promise<QString>>();
    // The folder is this window's for its whole run; a refusal names the program holding it.
    auto lock = std::make_shared<std::unique_ptr<DataFolderLock>>();
    auto lockRefusal = std::make_shared<std::string>();
    // The data folder could not be made or read: the sentence for the window.
    auto problem = std::make_shared<std::string>();
    // The records and the language load side by side (a secure store may take its time to
    // answer); the shell comes when both are in.
    auto remaining = std::make_shared<int>(2);
    auto finished = [self, translator, remaining, lock, lockRefusal, problem] {
        if (--*remaining > 0 || !self) return;
        if (!problem->empty()) {
            self->showStartupProblem("folderProblemPage", *problem);
        } else if (!lockRefusal->empty()) {
            self->showStartupProblem("folderInUsePage", *lockRefusal);
        } else {
            self->lock_ = std::move(*lock);
            self->onLoaded();
        }
        self->applyLanguage(*translator);
    };
    // The sentence for a folder that cannot be used, translated when shown.
    auto folderProblem = [json](const std::string& reason) {
        const std::string path = json->folder().intendedPath().value_or("");
        return translate(kFolderProblem, {{"folder", path}, {"reason", reason}});
    };
    services_.scheduler->runInBackground(
        [backend, json, tables, clock, folder, lock, lockRefusal, problem, folderProblem,
         files = files_, pid = QCoreApplication::applicationPid(), wait = options_.lockWait] {
            try {
                folder->set_value(QString::fromStdString(json->folder().folderPath()));
            } catch (const std::exception& e) {
                // The language then holds for this run only.
                folder->set_value(QString());
                *problem = folderProblem(e.what());
                return;
            }
            try {
                *lock = DataFolderLock::acquire(
                    json->folder(), "Medora (process " + std::to_string(pid) + ")", wait);
            } catch (const UserError& e) {
                *lockRefusal = e.what();
                return;
            } catch (const std::exception& e) {
                // A folder in which not even the lock file can be made cannot be used.
                *problem = folderProblem(e.what());
                return;
            }
            // As the command line does, for the same reason.
            size_t storedBytes = 0;
            for (const std::string& table : tables)
                storedBytes += files->fileSize(json->folder().pathOf(table + ".json")).value_or(0);
            prepareHeapForBulkLoad(storedBytes);
            try {
                backend->preload(RecordStore(*clock), tables);
            } catch (const UserError& e) {
                // A file the system refuses to read now, or something in the way of the
                // journal: nothing was moved, and Try again reads once more.
                *lockRefusal = e.what();
                lock->reset();
            }
            // What the load freed (the file texts, the parser's buffers) goes back to the system.
            releaseFreedHeap();
        },
        finished,
        [finished, problem, folderProblem](const std::string& reason) {
            *problem = folderProblem(reason);
            finished();
        });
    services_.scheduler->runInBackground(
        [secure, locales, language, translator, path = folder->get_future().share()] {
            auto store = std::make_shared<FallbackSecureStore>(secure, [path] {
                const QString folderPath = path.get();
                return folderPath.isEmpty() ? QString() : folderPath + "/" + kFallbackFile;
            });
            if (language) {
                // A language given on the command line holds for this run only.
                localization().restoreLanguage(nullptr, *locales);
                localization().setLanguage(*language);
            } else {
                localization().restoreLanguage(store, *locales);
            }
            *translator = loadQtTranslations(localization().currentLanguage());
        },
        finished);
}

void AppRoot::showStartupProblem(const char* pageName, const std::string& sentence) {
    auto* page = new QWidget(this);
    page->setObjectName(pageName);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    // A row with stretches rather than an alignment, so the wrapped sentence gets its height.
    auto* row = new QHBoxLayout;
    auto* notice = new ErrorNotice(theme_, page);
    notice->setObjectName("startupProblem");
    notice->setText(QString::fromStdString(sentence));
    notice->setFixedWidth(560);
    row->addStretch(1);
    row->addWidget(notice);
    row->addStretch(1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    QPushButton* retry = filledButton(translated(translatable("Try again")), theme_, nullptr, page);
    retry->setObjectName("tryAgainButton");
    QPushButton* leave = outlinedButton(translated(translatable("Quit")), theme_, nullptr, page);
    leave->setObjectName("quitButton");
    buttons->addWidget(retry);
    buttons->addWidget(leave);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    connect(retry, &QPushButton::clicked, this, [this, page] {
        stack_->setCurrentWidget(waiting_);
        stack_->removeWidget(page);
        page->deleteLater();
        start();
    });
    // Nothing was loaded, so nothing can be lost: the program ends as a failed start.
    connect(leave, &QPushButton::clicked, this, [this] {
        if (quit) quit(1);
    });
}

void AppRoot::onLoaded() {
    app_->loadAll();
    // Resolved by the load, so asking costs no disk access.
    try {
        restorePoints_ = std::make_unique<RestorePoints>(*files_, json_->folder().folderPath());
        context_->setRestorePoints(restorePoints_.get());
    } catch (const std::exception&) {
    }
    startSync();
    shell_ = new HomeShell(*context_, this);
    watchStartup(shell_);
    stack_->insertWidget(1, shell_);
    stack_->setCurrentWidget(shell_);
    stack_->removeWidget(waiting_);
    waiting_->deleteLater();
    waiting_ = nullptr;
}

void AppRoot::startSync() {
    if (sync_ || !services_.http) return;
    QString folderPath;
    try {
        folderPath = QString::fromStdString(json_->folder().folderPath());
    } catch (const std::exception&) {
        return;
    }
    Scheduler& scheduler = *services_.scheduler;
    syncFile_ = std::make_unique<DeferredStateFile>(
        std::make_unique<DataFolderStateFile>(json_->folder()), scheduler);
    // The device id may fall back to the plain file beside the records; the keys never do.
    auto system = std::make_shared<FallbackSecureStore>(services_.secureStore,
                                                        folderPath + "/" + kFallbackFile);
    syncSecrets_ = std::make_shared<DeferredSecrets>(system, scheduler);
    const Clock* clock = &app_->clock();
    syncEngine_ = std::make_unique<SyncEngine>(
        SyncEngineSetup{app_->definition().id, *syncFile_, *syncSecrets_, *services_.http,
                        syncServiceUrl(environmentVariable("MEDORA_SYNC_URL")),
                        [clock] { return clock->nowMicros() / 1000; }});
    sync_ = std::make_unique<SyncController>(*app_, *syncEngine_);
    sync_->keptForThisRunOnly = [secrets = syncSecrets_.get()] {
        return secrets->keptForThisRunOnly();
    };
    syncSecrets_->onMemoryOnly = [this] {
        if (sync_) sync_->changed();
    };
    syncFile_->onFailure = [this](const std::string&) {
        showMessage("The sync state could not be saved. Sync will try again later.");
    };
    context_->setSync(sync_.get());
    sync_->start([secrets = syncSecrets_] {
        secrets->preload({kSyncKeysEntry, kSyncAccountEntry, kSyncServerEntry});
        secrets->preloadDeviceId();
    });
}

void AppRoot::chooseLanguage(const std::string& code) {
    // Reading the translation file and storing the choice happen off the GUI thread; the
    // language listener then switches the window.
    services_.scheduler->runInBackground([code] { localization().setLanguage(code); }, {});
}

void AppRoot::applyLanguage(QTranslator* translator) {
    if (qtTranslations_) {
        QCoreApplication::removeTranslator(qtTranslations_);
        delete qtTranslations_;
    }
    qtTranslations_ = translator;
    if (translator) QCoreApplication::installTranslator(translator);
    const Language& language = localization().currentLanguageRow();
    QLocale::setDefault(
        QLocale(QString::fromLatin1(language.code.data(), qsizetype(language.code.size()))));
    QApplication::setLayoutDirection(language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    unsavedNotice_->retranslate();
    retranslate();
}

void AppRoot::setDark(bool dark) {
    theme_ = Theme::forMode(dark);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyTheme(*application, theme_);
    // Icons are drawn in the theme's colours, so the frame is built again; pages keep their
    // place.
    if (shell_) shell_->rebuildFrame();
}

void AppRoot::retranslate() {
    if (shell_) shell_->rebuildFrame();
    // Pages carry no meta-object of their own, so they are told apart with dynamic_cast.
    for (QWidget* widget : findChildren<QWidget*>())
        if (auto* page = dynamic_cast<Page*>(widget)) page->retranslate();
}

void AppRoot::pushPage(QWidget* page) {
    page->setParent(this);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void AppRoot::popPage(QWidget* page) {
    stack_->removeWidget(page);
    page->hide();
    page->deleteLater();
    if (QWidget* top = stack_->widget(stack_->count() - 1)) {
        stack_->setCurrentWidget(top);
        top->setFocus();
    }
}

void AppRoot::showMessage(const std::string& englishSentence) {
    messageBar_->showText(QString::fromStdString(translate(englishSentence)));
}

void AppRoot::showText(const QString& text) {
    messageBar_->showText(text);
}

void AppRoot::showShortcuts() {
    QString rows;
    const auto row = [&rows](const QString& keys, const std::string& english) {
        rows += "<tr><td><b>" + keys.toHtmlEscaped() + "</b>&nbsp;&nbsp;</td><td>" +
                QString::fromStdString(translate(english)).toHtmlEscaped() + "</td></tr>";
    };
    row("Ctrl+1 … Ctrl+9", translatable("Go to a destination"));
    row("Ctrl+F", translatable("Search the list"));
    row("Ctrl+N", translatable("New record"));
    row(QString::fromUtf8("\u2191 \u2193"), translatable("Move through the rows"));
    row("Enter", translatable("Open the selected row"));
    row("Ctrl+E", translatable("Edit"));
    row("Delete", translatable("Delete"));
    row("Ctrl+P", translatable("Print or save PDF"));
    row("Ctrl+S, Ctrl+Enter", translatable("Save"));
    row("Esc", translatable("Close"));
    row("F1", translatable("Keyboard shortcuts"));
    auto* box = new QMessageBox(QMessageBox::NoIcon,
                                QString::fromStdString(translate("Keyboard shortcuts")),
                                "<table>" + rows + "</table>", QMessageBox::Ok, this);
    box->setObjectName("shortcutsDialog");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace medora::ui
