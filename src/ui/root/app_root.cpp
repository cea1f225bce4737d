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
#include "base/errors.h"
#include "documents/pdf/pdf_renderer.h"
#include "l10n/language.h"
#include "l10n/translate.h"
#include "lab/lab_definition.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/qt/fallback_secure_store.h"
#include "platform/scheduler.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_bar.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui/print/preview_print_service.h"
#include "ui/root/desktop_backend.h"
#include "ui/root/startup_probe.h"
#include "ui/shell/home_shell.h"

namespace medora::ui {

namespace {

const char* const kSaveFailed =
    translatable("Could not save your changes to disk. They are kept until you close Medora.");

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
    AppDefinition definition = laboratoryDefinition();
    std::optional<std::string> dataDir;
    if (!options_.dataDir.empty()) dataDir = options_.dataDir;
    auto json = std::make_unique<JsonFolderBackend>(*files_, definition.id, dataDir);
    json_ = json.get();
    auto backend = std::make_unique<DesktopBackend>(std::move(json));
    backend_ = backend.get();
    backend_->onSaveFailed = [this](const SaveOutcome&) { showMessage(kSaveFailed); };
    app_ = std::make_unique<AppController>(std::move(definition), clock, *services_.scheduler,
                                           std::move(backend));
    dialogs_ = std::make_unique<FormValuesDialog>(*this);
    // Documents open in a preview first; its "Print…" goes on to the host's print service.
    services_.printService = std::make_shared<PreviewPrintService>(
        *this, this, services_.printService, services_.fileDialogs);
    app_->documentRenderer = renderDocument;
    app_->printService = services_.printService;

    stack_ = new QStackedLayout(this);
    waiting_ = new QWidget(this);
    waiting_->setObjectName("waitingPage");
    auto* centre = new QVBoxLayout(waiting_);
    centre->addWidget(new BusyIndicator(theme_.primary, waiting_), 0, Qt::AlignCenter);
    stack_->addWidget(waiting_);
    messageBar_ = new MessageBar(*services_.scheduler, this);

    // Rebuilds are coalesced: one per turn of the event loop, however many changes came.
    app_->addListener([this](const ChangeSet&) {
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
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
    backend_->flush();
    lock_.reset();  // only once the last save is on disk
}

ValuesDialog& AppRoot::valuesDialog() {
    return *dialogs_;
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
    // The records and the language load side by side (a secure store may take its time to
    // answer); the shell comes when both are in.
    auto remaining = std::make_shared<int>(2);
    auto finished = [self, translator, remaining, lock, lockRefusal] {
        if (--*remaining > 0 || !self) return;
        if (lockRefusal->empty()) {
            self->lock_ = std::move(*lock);
            self->onLoaded();
        } else {
            self->showFolderRefusal(*lockRefusal);
        }
        self->applyLanguage(*translator);
    };
    services_.scheduler->runInBackground(
        [backend, json, tables, clock, folder, lock, lockRefusal, files = files_,
         pid = QCoreApplication::applicationPid(), wait = options_.lockWait] {
            try {
                folder->set_value(QString::fromStdString(json->folder().folderPath()));
            } catch (const std::exception&) {
                // No data folder: the language then holds for this run only.
                folder->set_value(QString());
            }
            try {
                *lock = DataFolderLock::acquire(json->folder(),
                                                "Medora (process " + std::to_string(pid) + ")");
            } catch (const UserError& e) {
                *lockRefusal = e.what();
                return;
            } catch (const std::exception&) {
                // No folder or no lock file: loading reports what is wrong with the folder.
            }
            // As the command line does: in memory a store takes about three times its files.
            size_t storedBytes = 0;
            for (const std::string& table : tables)
                storedBytes += files->fileSize(json->folder().pathOf(table + ".json")).value_or(0);
            prepareHeapForBulkLoad(storedBytes * 3);
            backend->preload(RecordStore(*clock), tables);
        },
        finished);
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

void AppRoot::showFolderRefusal(const std::string& sentence) {
    auto* page = new QWidget(this);
    page->setObjectName("folderInUsePage");
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    // A row with stretches rather than an alignment, so the wrapped sentence gets its height.
    auto* row = new QHBoxLayout;
    auto* notice = new ErrorNotice(theme_, page);
    notice->setText(QString::fromStdString(sentence));
    notice->setFixedWidth(560);
    row->addStretch(1);
    row->addWidget(notice);
    row->addStretch(1);
    column->addLayout(row);
    QPushButton* retry = filledButton(translated(translatable("Try again")), theme_, nullptr, page);
    retry->setObjectName("tryAgainButton");
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    connect(retry, &QPushButton::clicked, this, [this, page] {
        stack_->setCurrentWidget(waiting_);
        stack_->removeWidget(page);
        page->deleteLater();
        start();
    });
}

void AppRoot::onLoaded() {
    app_->loadAll();
    shell_ = new HomeShell(*this, this);
    shell_->onLanguage = [this](std::string code) { chooseLanguage(code); };
    watchStartup(shell_);
    stack_->insertWidget(1, shell_);
    stack_->setCurrentWidget(shell_);
    stack_->removeWidget(waiting_);
    waiting_->deleteLater();
    waiting_ = nullptr;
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
    rebuild();
}

void AppRoot::setDark(bool dark) {
    theme_ = Theme::forMode(dark);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyTheme(*application, theme_);
    rebuild();
}

void AppRoot::rebuild() {
    if (shell_) shell_->rebuild();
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

void AppRoot::showShortcuts() {
    QString rows;
    const auto row = [&rows](const QString& keys, const std::string& english) {
        rows += "<tr><td><b>" + keys.toHtmlEscaped() + "</b>&nbsp;&nbsp;</td><td>" +
                QString::fromStdString(translate(english)).toHtmlEscaped() + "</td></tr>";
    };
    row("Ctrl+1 … Ctrl+9", translatable("Go to a destination"));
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
