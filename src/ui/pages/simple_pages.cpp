#include "ui/pages/simple_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "l10n/translate.h"
#include "ui/common/widgets.h"

namespace medora::ui {

namespace {

QVBoxLayout* pageColumn(QWidget* page, const std::string& title) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(QString::fromStdString(translate(title)), page);
    heading->setProperty("role", "title");
    column->addWidget(heading);
    return column;
}

}  // namespace

ReportsPage::ReportsPage(AppContext& context, QWidget* parent)
    : Page(context, "reportsPage", parent) {
    QVBoxLayout* column = pageColumn(this, "Reports");
    for (const ReportDef& report : context.controller().definition().reports) {
        auto* card = new QFrame(this);
        card->setProperty("card", true);
        auto* inner = new QVBoxLayout(card);
        auto* title = new QLabel(QString::fromStdString(translate(report.title)), card);
        title->setProperty("role", "appName");
        auto* about = new QLabel(QString::fromStdString(translate(report.description)), card);
        about->setProperty("role", "secondary");
        about->setWordWrap(true);
        inner->addWidget(title);
        inner->addWidget(about);
        column->addWidget(card);
    }
    column->addStretch(1);
}

}  // namespace medora::ui
