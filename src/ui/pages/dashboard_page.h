#pragma once
// The dashboard destination: the welcome panel while every table is empty, otherwise the
// definition's tiles. Tiles are computed on a snapshot off the GUI thread and shown when ready.

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace medora {
class AppController;
}

namespace medora::ui {

class PageHost;

class DashboardPage : public QWidget {
public:
    DashboardPage(PageHost& host, std::function<void()> startOwn, QWidget* parent = nullptr);

private:
    void showTiles(const std::vector<std::pair<std::string, std::string>>& tiles);
    PageHost& host_;
    QVBoxLayout* column_;
};

// True while every table of the definition holds no record.
bool allTablesEmpty(const AppController& app);

}  // namespace medora::ui
