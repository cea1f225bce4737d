#pragma once
// The dashboard destination: the welcome panel while every table is empty, the definition's
// tiles in a TileGrid, and its lists (the first 8 records as rows, then "and {n} more").
// Figures are computed on a snapshot off the GUI thread after every change and shown when
// ready.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/record_store.h"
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

    static constexpr size_t kListRows = 8;

private:
    struct DashboardFigures {
        std::vector<std::string> tiles;
        std::vector<std::vector<RecordPtr>> lists;
    };
    // The welcome panel, tiles and lists for the store as it is now.
    void refresh();
    void replaceContent();
    void show(const RecordStore& store, const DashboardFigures& figures, bool empty);
    std::function<void()> startOwn_;
    QWidget* content_ = nullptr;
    uint64_t computation_ = 0;
};

// True while every table of the definition holds no record.
bool allTablesEmpty(const AppController& app);

}  // namespace medora::ui
