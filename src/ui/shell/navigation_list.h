#pragma once
// The destinations as a list, in the three forms the shell needs: the compact rail (label
// under the icon), the extended rail (label beside it) and the drawer's rows.

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/theme/theme.h"

class QStyledItemDelegate;

namespace medora::ui {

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

    // A compact rail's label under its icon: at most two lines no wider than `width`, broken
    // between words where it can and inside a word (with a hyphen) where it must; a label that
    // still does not fit ends its second line with "…".
    static QStringList compactLabelLines(const QString& label, const QFont& font, int width);
    // The font and the width of those labels.
    static QFont compactLabelFont(const QFont& base);
    static constexpr int kCompactLabelWidth = Theme::kRailCompactWidth - 8;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Form form_ = Form::ExtendedRail;
    Theme theme_;
    QStyledItemDelegate* listDelegate_;
    QStyledItemDelegate* compactDelegate_;
};

}  // namespace medora::ui
