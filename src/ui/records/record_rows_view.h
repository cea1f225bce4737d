#pragma once
// A short, non-scrolling list of RecordRows (a detail screen's children, a dashboard list):
// as tall as its rows, opened with a click or Enter.

#include <QListView>
#include <functional>
#include <memory>
#include <vector>

#include "ui/records/record_list_model.h"

namespace medora::ui {

class AppContext;

class RecordRowsView : public QListView {
public:
    RecordRowsView(AppContext& context, const TableDef& table,
                   std::shared_ptr<const RecordStore> snapshot, std::vector<RecordPtr> rows,
                   QWidget* parent = nullptr);
    RecordListModel* rows() const { return model_; }

private:
    RecordListModel* model_;
};

// Pushes the detail screen of a record.
void openRecordDetail(AppContext& context, const Record& record);

}  // namespace medora::ui
