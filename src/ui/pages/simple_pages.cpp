/*
 * Lays out the Settings page as a translated heading with a wrapped note on printed documents
 * below it.
 */
#include "ui/pages/simple_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "l10n/translate.h"
#include "ui/common/widgets.h"

namespace medora::ui {

namespace {

// Installs the column on the page, which then owns it, and returns it so the caller can add below
// the heading. The title is passed untranslated.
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

SettingsPage::SettingsPage(AppContext& context, QWidget* parent)
    : Page(context, "settingsPage", parent) {
    QVBoxLayout* column = pageColumn(this, "Settings");
    auto* note = new QLabel(
        QString::fromStdString(translate("Printed documents stay in English so they can be read "
                                         "by customers and banks everywhere.")),
        this);
    note->setProperty("role", "secondary");
    // Unwrapped, this long sentence would force the page to its full width.
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
}

}  // namespace medora::ui
