#pragma once
// The small shared pieces of every screen: buttons in the theme's two kinds, the empty-state
// panel and the error notice. Their look comes from the theme's style sheet.

#include <QFrame>
#include <QPushButton>
#include <string>
#include <string_view>

#include "l10n/translate.h"

class QLabel;

namespace medora::ui {

struct Theme;

// Labels come translated.
QPushButton* filledButton(const QString& label, const Theme& theme, const char* icon = nullptr,
                          QWidget* parent = nullptr);
QPushButton* outlinedButton(const QString& label, const Theme& theme, const char* icon = nullptr,
                            QWidget* parent = nullptr);
// A text of the translation lookup as Qt text.
QString translated(std::string_view english, const Placeholders& values = {});
// A value (a phone number, "LAB-0004", an amount) as it is set into the interface's text: kept
// in its own direction by isolateValue.
QString isolated(const QString& value);

// An icon at 56 in the secondary colour, a heading and a sentence, centred; texts as shown.
class EmptyPanel : public QWidget {
public:
    EmptyPanel(const std::string& icon, const QString& heading, const QString& sentence,
               const Theme& theme, QWidget* parent = nullptr);
};

// The error tone at 8 % inside, 40 % on the border, an error icon and the text.
class ErrorNotice : public QFrame {
public:
    ErrorNotice(const Theme& theme, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // A button or similar at the end of the line, after the text.
    void addTrailing(QWidget* widget);

private:
    QLabel* text_;
};

}  // namespace medora::ui
