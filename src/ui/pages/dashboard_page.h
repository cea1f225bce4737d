#pragma once
// The dashboard destination: the welcome panel while every table is empty, otherwise the
// definition's tiles. Tiles are computed on a snapshot off the GUI thread and shown when ready.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/common/page.h"

class QVBoxLayout;

namespace medora {
class AppController;
}

namespace medora::ui {

class DashboardPage : public Page {
public:
    DashboardPage(AppContext& context, std::function<void()> startOwn, QWidget* parent = nullptr);
    void apply(const ChangeSet& changes) override;
    void retranslate() override { refresh(); }

private:
    // The welcome panel or the figures, for the store as it is now.
    void refresh();
    void replaceContent();
    void showTiles(const std::vector<std::pair<std::string, std::string>>& tiles);
    std::function<void()> startOwn_;
    QWidget* content_ = nullptr;
    uint64_t computation_ = 0;
};

// True while every table of the definition holds no record.
bool allTablesEmpty(const AppController& app);

}  // namespace medora::ui
