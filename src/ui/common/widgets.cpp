/*
 * Builds ready-made widgets whose colours for icons come from the Theme passed in, while object
 * names and dynamic properties give a style sheet something to select on. Both button functions go
 * through button(), which also attaches the keyboard filter. Pixmaps and icons are made once
 * during construction, so a widget keeps the icon colours of the theme it was built with. Qt
 * parents own what is created here; a button made without a parent belongs to the caller until it
 * is placed.
 */
#include "ui/common/widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/bidi.h"
#include "l10n/translate.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// Return and Enter press a focused button, as Space does: people expect it from the keyboard.
class ReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (auto* b = qobject_cast<QAbstractButton*>(watched); b && b->isEnabled()) b->click();
        // The key is consumed even when the button is disabled, so neither the button nor a
        // surrounding dialog acts on it as well.
        return true;
    }
};

QPushButton* button(const QString& label, const QColor& iconColor, const char* icon,
                    const char* kind, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    // The property's name is the button kind, "filled" or "outlined". It is set before the first
    // show, because Qt does not restyle a widget by itself when a dynamic property changes later.
    b->setProperty(kind, true);
    if (icon) b->setIcon(themedIcon(icon, iconColor, 18));
    b->setCursor(Qt::PointingHandCursor);
    // The filter is the button's child and is deleted with it.
    b->installEventFilter(new ReturnPresses(b));
    return b;
}

}  // namespace

QString translated(std::string_view english, const Placeholders& values) {
    return QString::fromStdString(translate(english, values));
}

QString isolated(const QString& value) {
    return QString::fromStdString(isolateValue(value.toStdString()));
}

QPushButton* filledButton(const QString& label, const Theme& theme, const char* icon,
                          QWidget* parent) {
    return button(label, theme.onPrimary, icon, "filled", parent);
}

QPushButton* outlinedButton(const QString& label, const Theme& theme, const char* icon,
                            QWidget* parent) {
    return button(label, theme.primary, icon, "outlined", parent);
}

EmptyPanel::EmptyPanel(const std::string& icon, const QString& heading, const QString& sentence,
                       const Theme& theme, QWidget* parent)
    : QWidget(parent) {
    setObjectName("emptyPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the three
    // parts in the vertical middle.
    layout->addStretch(1);
    auto* image = new QLabel(this);
    image->setPixmap(themedIcon(icon, theme.secondaryText, 56).pixmap(56, 56));
    image->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(heading, this);
    title->setObjectName("emptyPanelHeading");
    title->setProperty("role", "title");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* body = new QLabel(sentence, this);
    body->setObjectName("emptyPanelSentence");
    body->setProperty("role", "secondary");
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    // Without an alignment the wrapped labels get their height for the full width.
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addStretch(1);
}

ErrorNotice::ErrorNotice(const Theme& theme, QWidget* parent) : QFrame(parent) {
    setObjectName("errorNotice");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(this);
    icon->setPixmap(themedIcon("error", theme.errorTone, 20).pixmap(20, 20));
    text_ = new QLabel(this);
    text_->setObjectName("errorNoticeText");
    text_->setWordWrap(true);
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The text takes all the spare width, which pushes anything added later to the far end.
    layout->addWidget(text_, 1);
}

void ErrorNotice::setText(const QString& text) {
    text_->setText(text);
}

QString ErrorNotice::text() const {
    return text_->text();
}

void ErrorNotice::addTrailing(QWidget* widget) {
    widget->setParent(this);
    // The cast relies on the constructor having installed a QHBoxLayout; another layout type there
    // would make it invalid.
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignTop);
}

}  // namespace medora::ui
