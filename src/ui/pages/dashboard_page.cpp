/*
 * Shows the dashboard by computing its figures in the background and then building a fresh widget
 * tree from them. Construction, store changes and a language switch lead to refresh(), which
 * copies the store, numbers the run and hands the work to the scheduler. The finishing callback
 * passes the figures to show() if the page still exists and no newer run has begun. Until then the
 * previous content stays on screen.
 */
#include "ui/pages/dashboard_page.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "l10n/translate.h"
#include "platform/scheduler.h"
#include "ui/common/widgets.h"
#include "ui/pages/tile_grid.h"
#include "ui/pages/welcome_panel.h"
#include "ui/records/record_rows_view.h"
#include "ui/theme/theme.h"

namespace medora::ui {

bool allTablesEmpty(const AppController& app) {
    // Stops at the first table that holds a record. A definition without tables counts as empty.
    for (const TableDef& table : app.definition().tables)
        if (app.store().recordsOf(table.key).size() > 0) return false;
    return true;
}

DashboardPage::DashboardPage(AppContext& context, std::function<void()> startOwn, QWidget* parent)
    : Page(context, "dashboardPage", parent), startOwn_(std::move(startOwn)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Needs the layout set up above, because show() adds the content to layout().
    refresh();
}

// The change set is ignored: a tile or list may draw on any part of the store, so everything is
// computed again.
void DashboardPage::apply(const ChangeSet&) {
    refresh();
}

void DashboardPage::replaceContent() {
    // Later: the welcome panel's button may be the one whose click made this change.
    if (content_) {
        // deleteLater() waits for the event loop, so without hiding it the old content would stay
        // visible beside the new.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
}

void DashboardPage::refresh() {
    // Two quick changes may start runs 4 and 5. If run 4 finishes last, its number no longer
    // equals computation_ and its result is dropped.
    const uint64_t number = ++computation_;
    AppController& app = context().controller();
    // Taken together with the snapshot, so that the welcome panel and the figures describe the
    // same state of the store.
    const bool empty = allTablesEmpty(app);
    // Tiles and lists read the whole store; a large one must not hold the window.
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    // Filled by the background task and read by the finishing callback; both lambdas hold a share,
    // which keeps it alive between them.
    auto figures = std::make_shared<DashboardFigures>();
    // A plain pointer, so the definition must outlive the background run. The task doesn't capture
    // the page, which may be closed meanwhile.
    const AppDefinition* def = &app.definition();
    const MoneyFormat money = app.moneyFormat();
    QPointer<DashboardPage> self(this);
    context().scheduler().runInBackground(
        [snapshot, figures, def, money] {
            // A tile without a function still adds an empty string, and a list without a query an
            // empty vector, so index i means the same in the figures as in the definition.
            for (const DashboardTile& tile : def->tiles)
                figures->tiles.push_back(tile.compute ? tile.compute(*snapshot, money) : "");
            for (const DashboardList& list : def->lists)
                figures->lists.push_back(list.query ? list.query(*snapshot)
                                                    : std::vector<RecordPtr>());
        },
        [self, snapshot, figures, number, empty] {
            // self turns null when the page is deleted, so it is tested before computation_ is
            // read. This must run on the GUI thread, as show() creates widgets.
            if (self && number == self->computation_) self->show(*snapshot, *figures, empty);
        });
}

void DashboardPage::show(const RecordStore& store, const DashboardFigures& figures, bool empty) {
    replaceContent();
    const AppDefinition& def = context().controller().definition();
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Has no parent until scroll->setWidget() takes ownership at the end.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    if (empty) column->addWidget(new WelcomePanel(context(), startOwn_, inner));
    if (!def.tiles.empty()) {
        auto* grid = new TileGrid(inner);
        grid->setObjectName("dashboardTiles");
        for (size_t i = 0; i < def.tiles.size(); ++i)
            grid->addTile(translated(def.tiles[i].title),
                          QString::fromStdString(i < figures.tiles.size() ? figures.tiles[i] : ""),
                          def.tiles[i].colour ? QColor::fromRgb(QRgb(toneRgb(*def.tiles[i].colour)))
                                              : QColor());
        column->addWidget(grid);
    }
    // The store passed in is only a reference, while the row views take a shared pointer; one copy
    // serves all the lists.
    auto snapshot = std::make_shared<const RecordStore>(store);
    for (size_t i = 0; i < def.lists.size(); ++i) {
        const DashboardList& list = def.lists[i];
        auto* heading = new QLabel(translated(list.title), inner);
        heading->setProperty("role", "appName");
        // The heading belongs to the list under it: room above, a clear gap below.
        heading->setContentsMargins(0, 12, 0, 6);
        column->addWidget(heading);
        // Relies on refresh() having added one vector for each list.
        const std::vector<RecordPtr>& records = figures.lists[i];
        if (records.empty()) {
            auto* none = new QLabel(translated(list.emptyText), inner);
            none->setObjectName(QString("dashboardListEmpty_%1").arg(i));
            none->setProperty("role", "secondary");
            column->addWidget(none);
            continue;
        }
        auto* card = new QFrame(inner);
        card->setProperty("card", true);
        card->setObjectName(QString("dashboardList_%1").arg(i));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(4, 4, 4, 4);
        // The first record decides the table for the whole list, so a query must return records of
        // a single table.
        const TableDef& table = def.tableByKey(records.front()->table);
        // With 11 records this takes 8 and the label below says 3 more; with exactly 8 there is no
        // label.
        std::vector<RecordPtr> first(
            records.begin(), records.begin() + long(std::min<size_t>(records.size(), kListRows)));
        rows->addWidget(new RecordRowsView(context(), table, snapshot, std::move(first), card));
        if (records.size() > kListRows) {
            auto* more = new QLabel(translated(translatable("and {n} more"),
                                               {{"n", std::to_string(records.size() - kListRows)}}),
                                    card);
            more->setObjectName("andMore");
            more->setProperty("role", "secondary");
            more->setContentsMargins(16, 4, 16, 8);
            rows->addWidget(more);
        }
        column->addWidget(card);
    }
    // Keeps short content at the top instead of spreading it over the height.
    column->addStretch(1);
    // Set once the layout is filled, since a scroll area expects its widget to have its layout by
    // then.
    scroll->setWidget(inner);
    layout()->addWidget(content_);
}

}  // namespace medora::ui
