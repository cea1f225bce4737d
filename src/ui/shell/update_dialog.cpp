/*
 * Builds the update prompt in code, opens it and returns at once; the user's choice arrives later
 * through the button signals. Both buttons close the dialog, and the download button then passes
 * an installer address, made from the update check's base URL and the application's id, to the URL
 * opener.
 */
#include "ui/shell/update_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/update_check.h"
#include "platform/url_opener.h"
#include "ui/common/app_context.h"
#include "ui/common/widgets.h"
#include "ui/theme/theme.h"

namespace medora::ui {

// The download handler keeps a reference to host, so host must outlive the dialog. The returned
// pointer is valid only until the dialog is closed and deleted.
QWidget* showUpdateDialog(AppContext& host, const std::string& version, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("updateDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(translated(translatable("Update available")));
    dialog->setMinimumWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto* title = new QLabel(translated(translatable("Update available")), dialog);
    title->setProperty("role", "title");
    column->addWidget(title);
    // The placeholders stay inside the translatable sentence, so a translation can move {v} and
    // {cur} to suit its word order.
    auto* message = new QLabel(
        translated(translatable("Version {v} is ready. You are using {cur}. Download it and "
                                "install it over this one; your records stay as they are."),
                   {{"v", version}, {"cur", std::string(runningVersion())}}),
        dialog);
    message->setObjectName("updateMessage");
    message->setWordWrap(true);
    column->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(translated(translatable("Later")), dialog);
    later->setObjectName("laterButton");
    later->setFlat(true);
    QPushButton* download =
        filledButton(translated(translatable("Download update")), host.theme(), nullptr, dialog);
    download->setObjectName("downloadUpdateButton");
    // Pressing Enter in the dialog triggers the download button.
    download->setDefault(true);
    buttons->addWidget(later);
    buttons->addWidget(download);
    column->addLayout(buttons);

    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::close);
    QObject::connect(download, &QPushButton::clicked, dialog, [&host, dialog] {
        // Closing first is possible because delete-on-close defers the deletion to the event loop,
        // so this handler can still finish.
        dialog->close();
        // Either pointer may be null; the button then just closes the dialog.
        UpdateCheck* updates = host.updateCheck();
        UrlOpener* opener = host.urlOpener();
        // What the browser does with it is not looked at.
        if (updates && opener)
            opener->openUrl(installerUrl(updates->baseUrl(), host.controller().definition().id));
    });
    dialog->open();
    return dialog;
}

}  // namespace medora::ui
