/*
 * Shows one table's records under a title and a New button. The constructor either places an empty
 * panel or sets up a list whose model starts without rows and is filled once a background task has
 * ordered a snapshot. Both the button and an activated row end in openRecordForm, the one with a
 * new record, the other with a copy of the stored one.
 */
#include "ui/pages/table_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/record_rows.h"
#include "l10n/translate.h"
#include "platform/scheduler.h"
#include "ui/common/page_host.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui/pages/record_list_model.h"
#include "ui/theme/theme.h"

namespace medora::ui {

TablePage::TablePage(PageHost& host, std::string tableKey, QWidget* parent)
    : QWidget(parent), host_(host), tableKey_(std::move(tableKey)) {
    setObjectName(QString::fromStdString("tablePage_" + tableKey_));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    AppController& app = host.controller();
    const TableDef& table = app.definition().tableByKey(tableKey_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QString::fromStdString(translate(table.pluralLabel)), this);
    title->setProperty("role", "title");
    header->addWidget(title);
    header->addStretch(1);
    QPushButton* add =
        filledButton(QString::fromStdString(translate(
                         "New {what}", {{"what", translateLowered(table.singularLabel)}})),
                     host.theme(), "plus", this);
    add->setObjectName("newRecordButton");
    connect(add, &QPushButton::clicked, this, [this] { openNew(); });
    header->addWidget(add);
    column->addLayout(header);

    // Decided from the store as it is at construction. On this path no model is created and no
    // background work starts.
    if (app.store().recordsOf(tableKey_).empty()) {
        const std::string what = translateLowered(table.pluralLabel);
        column->addWidget(
            new EmptyPanel(
                table.icon, QString::fromStdString(translate("No {what} yet", {{"what", what}})),
                QString::fromStdString(translate("Add your first one with the New button.")),
                host.theme(), this),
            1);
        return;
    }
    auto* view = new QListView(this);
    view->setObjectName("recordList");
    // Lets the view measure one row and reuse its size; otherwise layout would ask the model for
    // the text of every row.
    view->setUniformItemSizes(true);
    model_ = new RecordListModel(app.definition(), view);
    view->setModel(model_);
    column->addWidget(view, 1);
    // The row hands over just its id, so openExisting() reads the record from the current store,
    // not from the older snapshot.
    connect(view, &QListView::activated, this, [this](const QModelIndex& index) {
        openExisting(index.data(RecordListModel::kIdRole).toString().toStdString());
    });
    // Ordering 30,000 rows is done off the GUI thread; the rows come when ready.
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    // Written by the background task and emptied by the callback after it.
    auto rows = std::make_shared<std::vector<RecordPtr>>();
    const AppDefinition* def = &app.definition();
    // The view owns the model, so closing the page deletes it; the pointer then turns null and the
    // callback does nothing.
    QPointer<RecordListModel> model(model_);
    host.scheduler().runInBackground(
        [snapshot, rows, def, key = tableKey_] {
            *rows = listRecords(*def, *snapshot, def->tableByKey(key), "", "");
        },
        [model, snapshot, rows] {
            // The rows go in with the snapshot they were listed from, which the model needs for
            // their text.
            if (model) model->setRows(snapshot, std::move(*rows));
        });
}

void TablePage::openNew() {
    AppController& app = host_.controller();
    openRecordForm(host_, app.newRecord(app.definition().tableByKey(tableKey_)));
}

void TablePage::openExisting(const std::string& id) {
    const RecordPtr stored = host_.controller().store().getRecord(tableKey_, id);
    // The record may have been removed since the list was filled.
    if (!stored) return;
    // The form gets its own copy, so edits there don't touch the stored record.
    openRecordForm(host_, std::make_shared<Record>(*stored));
}

}  // namespace medora::ui
