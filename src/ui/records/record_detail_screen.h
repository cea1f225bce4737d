#pragma once
// One record with everything its table attaches: the badge, every field, the statistics with
// their tones, the actions, the documents, the chat reminder and the child lists; Edit and
// Delete in the bar. It holds the record's id, not the record: each change of the store shows
// the record as stored now, and the "Deleted" panel once it is gone (deleted here, through its
// parent or by a sync run).
//
// Keys: Esc back, Ctrl+E edit, Delete asks to delete, Ctrl+P prints the first document.

#include <QMessageBox>
#include <QPointer>
#include <string>

#include "ui/common/page.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace medora::ui {

class RecordDetailScreen : public Page {
public:
    RecordDetailScreen(AppContext& context, std::string tableKey, std::string id,
                       QWidget* parent = nullptr);
    void apply(const ChangeSet& changes) override;
    void retranslate() override { refresh(); }

    void edit();
    void askDelete();
    void printDocument(size_t index);
    void openReminder();
    void close();
    QMessageBox* deleteQuestion() const { return question_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* buildBody(const Record& record);
    void deleteNow();
    const TableDef& table() const;
    RecordPtr stored() const;

    std::string tableKey_;
    std::string id_;
    QLabel* title_;
    QPushButton* editButton_;
    QPushButton* deleteButton_;
    QScrollArea* scroll_;
    QPointer<QMessageBox> question_;
    bool focused_ = false;
};

// The chat link of a phone message: the chat base address, the phone's digits, "?text=" and the
// message percent-encoded; nothing when fewer than 7 digits remain.
std::optional<std::string> chatLink(const PhoneMessage& message);

}  // namespace medora::ui
