#pragma once
// The destinations as a list, in the three forms the shell needs: the compact rail (label
// under the icon), the extended rail (label beside it) and the drawer's rows.

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

namespace medora::ui {

struct Theme;

struct NavigationEntry {
    QString label;
    std::string icon;
};

class NavigationList : public QListWidget {
public:
    enum class Form { CompactRail, ExtendedRail, Drawer };
    explicit NavigationList(QWidget* parent = nullptr);
    void setEntries(const std::vector<NavigationEntry>& entries, const Theme& theme);
    void setForm(Form form);
    Form form() const { return form_; }
    void setSelected(int index);
    // Called when the user chooses an entry (mouse, Enter or Space).
    std::function<void(int)> onChosen;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Form form_ = Form::ExtendedRail;
};

}  // namespace medora::ui
