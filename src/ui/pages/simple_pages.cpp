#include "ui/pages/simple_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "l10n/translate.h"
#include "ui/common/page_host.h"
#include "ui/common/widgets.h"

namespace medora::ui {

namespace {

QVBoxLayout* pageColumn(QWidget* page, const char* name, const std::string& title) {
    page->setObjectName(name);
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(QString::fromStdString(translate(title)), page);
    heading->setProperty("role", "title");
    column->addWidget(heading);
    return column;
}

}  // namespace

ReportsPage::ReportsPage(PageHost& host, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = pageColumn(this, "reportsPage", "Reports");
    for (const ReportDef& report : host.controller().definition().reports) {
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

SettingsPage::SettingsPage(PageHost& host, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = pageColumn(this, "settingsPage", "Settings");
    auto* note = new QLabel(
        QString::fromStdString(translate("Printed documents stay in English so they can be read "
                                         "by customers and banks everywhere.")),
        this);
    note->setProperty("role", "secondary");
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
}

}  // namespace medora::ui
