#pragma once
// The small shared pieces of every screen: buttons in the theme's two kinds, the empty-state
// panel and the error notice. Their look comes from the theme's style sheet.

#include <QFrame>
#include <QPushButton>
#include <string>

class QLabel;

namespace medora::ui {

struct Theme;

// Label texts are English and translated here.
QPushButton* filledButton(const std::string& english, const Theme& theme,
                          const char* icon = nullptr, QWidget* parent = nullptr);
QPushButton* outlinedButton(const std::string& english, const Theme& theme,
                            const char* icon = nullptr, QWidget* parent = nullptr);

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

private:
    QLabel* text_;
};

}  // namespace medora::ui
