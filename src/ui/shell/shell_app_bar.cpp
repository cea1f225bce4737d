/*
 * Lays out the top bar once in the constructor, from left to right: menu button, badge, names, a
 * stretch, then a language menu if localization is ready. Clicks leave through the public
 * callbacks onMenu and onLanguage, or through the callback given to showUpdate(). That method runs
 * after construction, so the row layout and the dark flag are kept as members for it. It finds its
 * place in the row by the object name "languageButton".
 */
#include "ui/shell/shell_app_bar.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/language.h"
#include "l10n/localization.h"
#include "l10n/translate.h"
#include "model/definition.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

QPixmap appBadge(const std::string& icon, const Theme& theme) {
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(32, 32) * ratio);
    // 64 by 64 device pixels at ratio 2, so the painting below works in 32 by 32 logical units.
    // The ratio has to be set before the painter opens.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#0681AE"));
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
    // The 20 pixel glyph is centred by its margins: 6 + 20 + 6 = 32.
    p.drawPixmap(QRect(6, 6, 20, 20), themedIcon(icon, Qt::white, 20).pixmap(20, 20));
    return pixmap;
}

}  // namespace

ShellAppBar::ShellAppBar(const AppDefinition& definition, const Theme& theme, QWidget* parent)
    : QWidget(parent), dark_(theme.isDark) {
    setObjectName("shellAppBar");
    // A QWidget subclass does not paint a style sheet background without this attribute, and the
    // theme has a rule for #shellAppBar.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row_ = row;
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName("menuButton");
    menuButton_->setIcon(themedIcon("menu", theme.text));
    menuButton_->setIconSize({24, 24});
    menuButton_->setToolTip(QString::fromStdString(translate("Menu")));
    // The callback is looked up at click time, so it may be set after construction. Calling an
    // empty std::function would throw, hence the test.
    connect(menuButton_, &QToolButton::clicked, this, [this] {
        if (onMenu) onMenu();
    });
    row->addWidget(menuButton_);

    auto* badge = new QLabel(this);
    badge->setPixmap(appBadge(definition.icon, theme));
    row->addWidget(badge);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = new QLabel(QString::fromStdString(definition.name), this);
    name->setObjectName("appName");
    name->setProperty("role", "appName");
    auto* maker = new QLabel(QString::fromStdString(translate("by tessory")), this);
    maker->setProperty("role", "secondary");
    QFont small = maker->font();
    small.setPixelSize(12);
    maker->setFont(small);
    names->addWidget(name);
    names->addWidget(maker);
    row->addLayout(names);
    row->addStretch(1);

    // Decided once: a bar built before localization is ready stays without a language menu.
    if (localization().ready()) {
        auto* language = new QToolButton(this);
        language->setObjectName("languageButton");
        language->setIcon(themedIcon("translate", theme.text));
        language->setIconSize({24, 24});
        language->setToolTip(QString::fromStdString(translate("Language")));
        language->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(language);
        menu->setObjectName("languageMenu");
        // An action group is exclusive by default, so ticking one language unticks the previous
        // one.
        auto* group = new QActionGroup(menu);
        const std::string current = localization().currentLanguage();
        for (const Language& l : languages()) {
            QAction* action = menu->addAction(
                QString::fromUtf8(l.nativeName.data(), qsizetype(l.nativeName.size())));
            action->setObjectName(QStringLiteral("language_") +
                                  QString::fromLatin1(l.code.data(), qsizetype(l.code.size())));
            action->setCheckable(true);
            action->setChecked(l.code == current);
            group->addAction(action);
            // The code is copied into a string the lambda owns, so it does not depend on the list
            // entry.
            connect(action, &QAction::triggered, this, [this, code = std::string(l.code)] {
                if (onLanguage) onLanguage(code);
            });
        }
        language->setMenu(menu);
        row->addWidget(language);
    }
}

// Each call adds another button. onPress must not be empty, as the click calls it untested.
void ShellAppBar::showUpdate(const std::string& version, std::function<void()> onPress) {
    auto* button = new QToolButton(this);
    button->setObjectName("updateButton");
    const QColor orange(dark_ ? "#FFB74D" : "#E65100");
    button->setIcon(themedIcon("update", orange));
    button->setIconSize({20, 20});
    button->setText(QString::fromStdString(translate("Update")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(QString::fromStdString(version));
    button->setStyleSheet(QString("QToolButton { color: %1; font-weight: 600; padding: 8px 12px; }")
                              .arg(orange.name()));
    connect(button, &QToolButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
    // Before the language menu when there is one, else at the end.
    QWidget* language = findChild<QWidget*>("languageButton");
    // The items before the language button take indices 0 to 3, so with a menu the button goes in
    // at 4 and pushes the menu to 5.
    row_->insertWidget(language ? row_->indexOf(language) : row_->count(), button);
}

void ShellAppBar::setMenuButtonVisible(bool visible) {
    menuButton_->setVisible(visible);
}

}  // namespace medora::ui
