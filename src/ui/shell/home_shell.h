#pragma once
// The frame around the destinations: Dashboard, one entry per navigable table, Reports (when
// the definition has reports) and Settings. From 900 logical pixels the destinations sit in a
// rail at the start edge (labels beside the icons from 1200); below, in a drawer opened from
// the app bar's menu button. The selected index survives every rebuild and layout change.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/shell/navigation_list.h"

class QStackedWidget;

namespace medora::ui {

class AppContext;
class ShellAppBar;
class StorageNotices;

struct Destination {
    NavigationEntry entry;
    std::function<QWidget*()> build;
};

class HomeShell : public QWidget {
public:
    static constexpr int kRailWidth = 900;
    static constexpr int kExtendedRailWidth = 1200;

    HomeShell(AppContext& context, QWidget* parent = nullptr);
    void select(int index);
    int selected() const { return selected_; }
    QWidget* page() const { return page_; }
    // The destinations' names, the app bar and the notices again, after a new language or
    // theme. The page stays: it retranslates itself, and keeps its place.
    void rebuildFrame();
    bool drawerOpen() const;
    void openDrawer();
    NavigationList::Form navigationForm() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Destination> destinations();
    void updateForm();
    void showPage();
    void closeDrawer();

    AppContext& context_;
    int selected_ = 0;
    std::vector<Destination> destinations_;
    ShellAppBar* appBar_ = nullptr;
    StorageNotices* notices_ = nullptr;
    NavigationList* rail_;
    QWidget* divider_;
    QWidget* content_;
    QWidget* page_ = nullptr;
    QWidget* scrim_;
    NavigationList* drawer_;
};

}  // namespace medora::ui
