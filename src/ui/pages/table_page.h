#pragma once
// A navigable table's destination: its title, the "New {what}" button, and its records (an
// empty state when there are none). Activating a row opens it in the record form.

#include <QWidget>
#include <string>

class QListView;

namespace medora::ui {

class PageHost;
class RecordListModel;

class TablePage : public QWidget {
public:
    TablePage(PageHost& host, std::string tableKey, QWidget* parent = nullptr);

private:
    void openNew();
    void openExisting(const std::string& id);
    PageHost& host_;
    std::string tableKey_;
    RecordListModel* model_ = nullptr;
};

}  // namespace medora::ui
