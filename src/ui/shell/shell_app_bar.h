#pragma once
// The shell's title bar: the drawer's menu button (narrow windows only), the definition's
// icon in a rounded square of the seed colour, its name and "by tessory", and the language
// menu once the language has been restored.

#include <QWidget>
#include <functional>
#include <string>

class QHBoxLayout;
class QToolButton;

namespace medora {
struct AppDefinition;
}

namespace medora::ui {

struct Theme;

class ShellAppBar : public QWidget {
public:
    ShellAppBar(const AppDefinition& definition, const Theme& theme, QWidget* parent = nullptr);
    void setMenuButtonVisible(bool visible);
    // The orange "Update" button before the language menu, while a newer version is known.
    void showUpdate(const std::string& version, std::function<void()> onPress);
    std::function<void()> onMenu;
    std::function<void(std::string)> onLanguage;

private:
    QToolButton* menuButton_;
    bool dark_;
    QHBoxLayout* row_;
};

}  // namespace medora::ui
