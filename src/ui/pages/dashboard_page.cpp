#include "ui/pages/dashboard_page.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "l10n/translate.h"
#include "platform/scheduler.h"
#include "ui/common/flow_layout.h"
#include "ui/pages/welcome_panel.h"

namespace medora::ui {

bool allTablesEmpty(const AppController& app) {
    for (const TableDef& table : app.definition().tables)
        if (app.store().recordsOf(table.key).size() > 0) return false;
    return true;
}

DashboardPage::DashboardPage(AppContext& context, std::function<void()> startOwn, QWidget* parent)
    : Page(context, "dashboardPage", parent), startOwn_(std::move(startOwn)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    refresh();
}

void DashboardPage::apply(const ChangeSet&) {
    refresh();
}

void DashboardPage::replaceContent() {
    // Later: the welcome panel's button may be the one whose click made this change.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
}

void DashboardPage::refresh() {
    const uint64_t number = ++computation_;
    AppController& app = context().controller();
    if (allTablesEmpty(app)) {
        replaceContent();
        auto* column = new QVBoxLayout(content_);
        column->addStretch(1);
        column->addWidget(new WelcomePanel(context(), startOwn_, content_));
        column->addStretch(1);
        layout()->addWidget(content_);
        return;
    }
    // The tiles read the whole store; a large one must not hold the window.
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    auto result = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    const AppDefinition* def = &app.definition();
    const MoneyFormat money = app.moneyFormat();
    QPointer<DashboardPage> self(this);
    context().scheduler().runInBackground(
        [snapshot, result, def, money] {
            for (const DashboardTile& tile : def->tiles)
                result->emplace_back(tile.title,
                                     tile.compute ? tile.compute(*snapshot, money) : "");
        },
        [self, result, number] {
            if (self && number == self->computation_) self->showTiles(*result);
        });
}

void DashboardPage::showTiles(const std::vector<std::pair<std::string, std::string>>& tiles) {
    replaceContent();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QString::fromStdString(translate("Dashboard")), content_);
    title->setProperty("role", "title");
    column->addWidget(title);
    auto* grid = new QWidget(content_);
    grid->setObjectName("dashboardTiles");
    auto* flow = new FlowLayout(grid);
    for (const auto& [heading, value] : tiles) {
        auto* card = new QFrame(grid);
        card->setProperty("card", true);
        card->setFixedSize(240, 104);
        auto* inner = new QVBoxLayout(card);
        auto* label = new QLabel(QString::fromStdString(translate(heading)), card);
        label->setProperty("role", "secondary");
        label->setWordWrap(true);
        auto* figure = new QLabel(card);
        figure->setProperty("role", "title");
        // Figures read left to right but sit at the start edge, also in Arabic and Urdu.
        figure->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        figure->setTextFormat(Qt::PlainText);
        figure->setText(QChar(layoutDirection() == Qt::RightToLeft ? 0x200F : 0x200E) +
                        QString::fromStdString(value));
        inner->addWidget(label);
        inner->addWidget(figure);
        flow->addWidget(card);
    }
    column->addWidget(grid);
    column->addStretch(1);
    layout()->addWidget(content_);
}

}  // namespace medora::ui
