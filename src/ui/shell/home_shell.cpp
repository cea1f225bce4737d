/*
 * Lays out the main frame: navigation at the side or in a drawer, next to a column with the app
 * bar, the storage notices and the current page. Each destination pairs a list entry with a
 * function that builds its page, so a page is created only when it is shown. select() updates the
 * index in both lists and has showPage() swap the page, while rebuildFrame() renews everything
 * around the page. The width alone decides the form of the navigation, checked again on each
 * resize.
 */
#include "ui/shell/home_shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/update_check.h"
#include "l10n/translate.h"
#include "ui/common/app_context.h"
#include "ui/common/widgets.h"
#include "ui/pages/dashboard_page.h"
#include "ui/records/record_list_screen.h"
#include "ui/reports/report_screens.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/shell_app_bar.h"
#include "ui/shell/storage_notices.h"
#include "ui/shell/update_dialog.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// Closes the drawer when the dimmed area beside it is clicked.
class Scrim : public QWidget {
public:
    std::function<void()> onClick;
    using QWidget::QWidget;

protected:
    // The press is not handed to QWidget, whose handler would ignore it and let it travel on to
    // the shell.
    void mousePressEvent(QMouseEvent*) override {
        if (onClick) onClick();
    }
};

}  // namespace

HomeShell::HomeShell(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName("homeShell");
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new NavigationList(this);
    rail_->setObjectName("navigationRail");
    rail_->onChosen = [this](int index) { select(index); };
    divider_ = new QFrame(this);
    divider_->setObjectName("railDivider");
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(rail_);
    row->addWidget(divider_);
    row->addWidget(content_, 1);

    // The scrim and the drawer are not in the row layout, because they lie over the content;
    // openDrawer() gives them their geometry.
    auto* scrim = new Scrim(this);
    scrim->setStyleSheet("background: rgba(0,0,0,0.32);");
    scrim->setAttribute(Qt::WA_StyledBackground);
    scrim->onClick = [this] { closeDrawer(); };
    scrim_ = scrim;
    scrim_->hide();
    drawer_ = new NavigationList(this);
    drawer_->setObjectName("navigationDrawer");
    drawer_->setForm(NavigationList::Form::Drawer);
    drawer_->setAttribute(Qt::WA_StyledBackground);
    drawer_->onChosen = [this](int index) {
        closeDrawer();
        select(index);
    };
    drawer_->hide();

    // Ctrl+3 selects index 2. All nine shortcuts exist from the start, and the number is checked
    // when pressed, because rebuildFrame() can change the list.
    for (int n = 1; n <= 9; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)), this);
        connect(shortcut, &QShortcut::activated, this, [this, n] {
            if (n - 1 < int(destinations_.size())) select(n - 1);
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { closeDrawer(); });
    // The order matters: showPage() takes its builder from destinations_, which rebuildFrame()
    // fills.
    rebuildFrame();
    showPage();
}

std::vector<Destination> HomeShell::destinations() {
    const AppDefinition& def = context_.controller().definition();
    std::vector<Destination> out;
    // The dashboard's callback goes to index 1, which is the first navigable table, or Reports or
    // Settings when there is none. Settings is added unconditionally, so that index exists.
    out.push_back({{QString::fromStdString(translate("Dashboard")), "dashboard"},
                   [this] { return new DashboardPage(context_, [this] { select(1); }); }});
    for (const TableDef& table : def.tables) {
        if (!table.inNavigation) continue;
        // The key is copied into the builder, so it does not depend on the table reference after
        // this loop.
        out.push_back({{translated(table.pluralLabel), table.icon},
                       [this, key = table.key] { return new RecordListScreen(context_, key); }});
    }
    if (!def.reports.empty())
        out.push_back({{QString::fromStdString(translate("Reports")), "chart"},
                       [this] { return new ReportsScreen(context_); }});
    out.push_back({{QString::fromStdString(translate("Settings")), "gear"},
                   [this] { return new SettingsScreen(context_); }});
    return out;
}

void HomeShell::rebuildFrame() {
    destinations_ = destinations();
    // If the list has become shorter, an index past its end falls back to the dashboard: 5 with
    // four destinations becomes 0.
    if (selected_ >= int(destinations_.size())) selected_ = 0;
    std::vector<NavigationEntry> entries;
    for (const Destination& d : destinations_) entries.push_back(d.entry);
    // Both lists get the same entries in the same order, so one index serves both of them.
    rail_->setEntries(entries, context_.theme());
    drawer_->setEntries(entries, context_.theme());
    rail_->setSelected(selected_);
    drawer_->setSelected(selected_);

    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    delete appBar_;
    appBar_ = new ShellAppBar(context_.controller().definition(), context_.theme(), content_);
    appBar_->onMenu = [this] { openDrawer(); };
    appBar_->onLanguage = [this](std::string code) { context_.language().chooseLanguage(code); };
    // The update check may be absent, and then no update is offered.
    if (UpdateCheck* updates = context_.updateCheck()) {
        const UpdateCheck::Result& update =
            updates->checkForUpdate(context_.controller().definition().id);
        // The version is copied into the callback, since the click comes long after this reference
        // has gone out of use.
        if (update.version)
            appBar_->showUpdate(*update.version, [this, version = *update.version] {
                showUpdateDialog(context_, version, this);
            });
    }
    // The bar goes to position 0 and the notices to 1, which keeps a page that is already there
    // below them.
    column->insertWidget(0, appBar_);
    delete notices_;
    notices_ = new StorageNotices(context_, content_);
    column->insertWidget(1, notices_);
    // Comes last because the new app bar still has to learn whether to show its menu button.
    updateForm();
}

// Ignores an index out of range. Choosing the current destination again builds its page anew.
// Marking the rows does not call onChosen, so there is no loop back to here.
void HomeShell::select(int index) {
    if (index < 0 || index >= int(destinations_.size())) return;
    selected_ = index;
    rail_->setSelected(index);
    drawer_->setSelected(index);
    showPage();
}

void HomeShell::showPage() {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    if (page_) {
        // The old page may be the one whose button asked for this, so it goes later.
        page_->hide();
        // Leaves the column now, so the old page holds no place there while its deletion is
        // pending.
        column->removeWidget(page_);
        page_->deleteLater();
    }
    // The index is in range because select() and rebuildFrame() both keep it so.
    page_ = destinations_[size_t(selected_)].build();
    page_->setParent(content_);
    column->addWidget(page_, 1);
    page_->show();
}

// 899 gives the drawer, 900 to 1199 the compact rail, and 1200 the extended one.
NavigationList::Form HomeShell::navigationForm() const {
    if (width() < kRailWidth) return NavigationList::Form::Drawer;
    return width() < kExtendedRailWidth ? NavigationList::Form::CompactRail
                                        : NavigationList::Form::ExtendedRail;
}

void HomeShell::updateForm() {
    const NavigationList::Form form = navigationForm();
    const bool rail = form != NavigationList::Form::Drawer;
    rail_->setVisible(rail);
    divider_->setVisible(rail);
    // Once the rail is visible the drawer has no use, so widening the window closes an open one.
    if (rail) {
        rail_->setForm(form);
        closeDrawer();
    }
    if (appBar_) appBar_->setMenuButtonVisible(!rail);
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateForm();
    // updateForm() has already closed the drawer if the window became wide enough; one that is
    // still open is placed again for the new size.
    if (drawerOpen()) openDrawer();
}

bool HomeShell::drawerOpen() const {
    return drawer_->isVisible();
}

void HomeShell::openDrawer() {
    if (navigationForm() != NavigationList::Form::Drawer) return;
    // At least 56 pixels stay free for a click on the scrim: a width of 400 gives 304, and 320
    // gives 264.
    const int w = std::min(304, width() - 56);
    scrim_->setGeometry(rect());
    const QRect start(0, 0, w, height());
    // Mirrors the rectangle for right-to-left languages: in a shell 400 wide, a 304 wide drawer
    // then starts at x = 96.
    drawer_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), start));
    scrim_->show();
    scrim_->raise();
    drawer_->show();
    // Raised after the scrim, which would otherwise cover the drawer and take its clicks.
    drawer_->raise();
    drawer_->setFocus();
}

void HomeShell::closeDrawer() {
    drawer_->hide();
    scrim_->hide();
}

}  // namespace medora::ui
