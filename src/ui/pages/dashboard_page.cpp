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
#include "ui/common/flow_layout.h"
#include "ui/common/page_host.h"
#include "ui/pages/welcome_panel.h"

namespace medora::ui {

bool allTablesEmpty(const AppController& app) {
    for (const TableDef& table : app.definition().tables)
        if (app.store().recordsOf(table.key).size() > 0) return false;
    return true;
}

DashboardPage::DashboardPage(PageHost& host, std::function<void()> startOwn, QWidget* parent)
    : QWidget(parent), host_(host) {
    setObjectName("dashboardPage");
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 16, 24, 24);
    AppController& app = host.controller();
    if (allTablesEmpty(app)) {
        column_->addStretch(1);
        column_->addWidget(new WelcomePanel(host, std::move(startOwn), this));
        column_->addStretch(1);
        return;
    }
    auto title = new QLabel(QString::fromStdString(translate("Dashboard")), this);
    title->setProperty("role", "title");
    column_->addWidget(title);
    column_->addStretch(1);
    // The tiles read the whole store; a large one must not hold the window.
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    auto result = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    const AppDefinition* def = &app.definition();
    const MoneyFormat money = app.moneyFormat();
    QPointer<DashboardPage> self(this);
    host.scheduler().runInBackground(
        [snapshot, result, def, money] {
            for (const DashboardTile& tile : def->tiles)
                result->emplace_back(tile.title,
                                     tile.compute ? tile.compute(*snapshot, money) : "");
        },
        [self, result] {
            if (self) self->showTiles(*result);
        });
}

void DashboardPage::showTiles(const std::vector<std::pair<std::string, std::string>>& tiles) {
    auto* grid = new QWidget(this);
    grid->setObjectName("dashboardTiles");
    auto* flow = new FlowLayout(grid);
    for (const auto& [title, value] : tiles) {
        auto* card = new QFrame(grid);
        card->setProperty("card", true);
        card->setFixedSize(240, 104);
        auto* inner = new QVBoxLayout(card);
        auto* heading = new QLabel(QString::fromStdString(translate(title)), card);
        heading->setProperty("role", "secondary");
        heading->setWordWrap(true);
        auto* figure = new QLabel(QString::fromStdString(value), card);
        figure->setProperty("role", "title");
        // Figures read left to right but sit at the start edge, also in Arabic and Urdu.
        figure->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        figure->setLayoutDirection(layoutDirection());
        figure->setTextFormat(Qt::PlainText);
        figure->setText(QChar(layoutDirection() == Qt::RightToLeft ? 0x200F : 0x200E) +
                        figure->text());
        inner->addWidget(heading);
        inner->addWidget(figure);
        flow->addWidget(card);
    }
    column_->insertWidget(1, grid);
}

}  // namespace medora::ui
