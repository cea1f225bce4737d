#pragma once
// A table's destination: the toolbar (search box, the filter drop-down when the table has a
// choice field, "New {what}", the "More" menu with import and CSV export), then the records as
// RecordRows, or an empty panel ("No {what} yet", "No matches"). A row opens the record's
// detail screen.
//
// The rows for a new search or filter are worked out off the GUI thread over a snapshot; a
// change of the store patches them in place, so the search, the filter, the scroll position
// and the selection stay while records are saved here or arrive by sync.
//
// Keys: Ctrl+F to the search box, Down from it to the rows, Enter opens the current row,
// Ctrl+N starts a new record.

#include <memory>
#include <string>
#include <unordered_map>

#include "ui/common/page.h"
#include "ui/records/record_list_model.h"

class QComboBox;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace medora::ui {

class EmptyPanel;

class RecordListScreen : public Page {
public:
    RecordListScreen(AppContext& context, std::string tableKey, QWidget* parent = nullptr);

    void apply(const ChangeSet& changes) override;
    void retranslate() override;

    const std::string& tableKey() const { return tableKey_; }
    RecordListModel* model() const { return model_; }
    QListView* view() const { return view_; }
    void openNew();
    void openRow(int row);
    void exportCsv();
    void importFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requery();
    void prepareSearchTexts();
    void showRows();
    const TableDef& table() const;

    std::string tableKey_;
    RecordListModel* model_;
    QLineEdit* search_;
    QComboBox* filter_ = nullptr;
    QPushButton* newButton_;
    QToolButton* more_;
    QMenu* moreMenu_;
    QStackedWidget* body_;
    QListView* view_;
    QWidget* emptyHolder_;
    EmptyPanel* empty_ = nullptr;
    // Counts queries, so a result that comes back after a newer one was asked is dropped.
    uint64_t queryNumber_ = 0;
    uint64_t shownQuery_ = 0;
    // The rows of recent searches over the store as it is (dropped at every change): a longer
    // search only looks through the rows of a shorter one, a search typed back is at hand.
    struct Found {
        std::string lowerSearch;
        std::string filter;
        std::shared_ptr<const std::vector<RecordPtr>> rows;
    };
    std::vector<Found> found_;
    // Each record's title and fields as shown, lower-cased, one line each: built off the GUI
    // thread while the list is shown (and again after each change), so a keystroke is a scan
    // of plain text.
    using SearchTexts = std::unordered_map<const Record*, std::string>;
    std::shared_ptr<const SearchTexts> texts_;
    uint64_t storeChanges_ = 0;
    // The store's change count the texts are being built for, so one build runs at a time.
    uint64_t textsPreparedFor_ = ~uint64_t(0);
    bool importing_ = false;
};

}  // namespace medora::ui
