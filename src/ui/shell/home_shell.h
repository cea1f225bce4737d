#pragma once
// The frame around the destinations: Dashboard, one entry per navigable table, Reports (when
// the definition has reports) and Settings. From 900 logical pixels the destinations sit in a
// rail at the start edge (labels beside the icons from 1200); below, in a drawer opened from
// the app bar's menu button. The selected index survives every rebuild and layout change.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/shell/navigation_list.h"

class QStackedWidget;

namespace medora::ui {

class PageHost;
class ShellAppBar;
struct SettingsDraft;
class StorageNotices;

struct Destination {
    NavigationEntry entry;
    std::function<QWidget*()> build;
};

class HomeShell : public QWidget {
public:
    static constexpr int kRailWidth = 900;
    static constexpr int kExtendedRailWidth = 1200;

    HomeShell(PageHost& host, QWidget* parent = nullptr);
    void select(int index);
    int selected() const { return selected_; }
    // Destinations and the current page again, after a change or a new language.
    void rebuild();
    bool drawerOpen() const;
    void openDrawer();
    NavigationList::Form navigationForm() const;
    std::function<void(std::string)> onLanguage;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Destination> destinations();
    void updateForm();
    void showPage();
    void closeDrawer();

    PageHost& host_;
    int selected_ = 0;
    // The settings page's unsaved edits: kept across rebuilds, dropped when it is left.
    std::shared_ptr<SettingsDraft> settingsDraft_;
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
