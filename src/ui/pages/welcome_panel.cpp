/*
 * Builds the first-run greeting from the app definition, with two ways onward. Its texts are
 * translated once, during construction. The first button hands over to the caller's startOwn, the
 * second asks the controller to load sample data; neither closes the panel itself.
 */
#include "ui/pages/welcome_panel.h"

#include <QVBoxLayout>

#include "app/app_controller.h"
#include "l10n/translate.h"
#include "ui/common/app_context.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/theme/theme.h"

namespace medora::ui {

WelcomePanel::WelcomePanel(AppContext& host, std::function<void()> startOwn, QWidget* parent)
    : QWidget(parent) {
    setObjectName("welcomePanel");
    const AppDefinition& def = host.controller().definition();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->addWidget(new EmptyPanel(
        def.icon, QString::fromStdString(translate("Welcome to {name}", {{"name", def.name}})),
        QString::fromStdString(translate(def.description)), host.theme(), this));
    auto* buttons = new QWidget(this);
    auto* flow = new FlowLayout(buttons, 12, 12);
    flow->setCentred(true);
    QPushButton* own = filledButton(translated(translatable("Start with my own records")),
                                    host.theme(), "plus", buttons);
    own->setObjectName("startOwnButton");
    QPushButton* sample = outlinedButton(translated(translatable("Try with sample data")),
                                         host.theme(), "sparkle", buttons);
    sample->setObjectName("sampleDataButton");
    flow->addWidget(own);
    flow->addWidget(sample);
    column->addWidget(buttons);
    // Called without a check, so the caller must pass a startOwn that is not empty.
    connect(own, &QPushButton::clicked, this, [startOwn = std::move(startOwn)] { startOwn(); });
    // The panel is the connection's context, which ends the connection with it, but host is held
    // by reference and must outlive the panel.
    connect(sample, &QPushButton::clicked, this, [&host, sample] {
        // Disabled before the load begins, so a second click cannot ask for the sample data twice.
        sample->setEnabled(false);
        host.controller().loadSampleData();
    });
}

}  // namespace medora::ui
