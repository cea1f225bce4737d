#pragma once
// The reference editor's list, made for tables of tens of thousands of records: a box showing
// the chosen record, and a popup (at most 420 tall) with a search line over a filtered model of
// the records' titles. Each entry shows under its title what tells namesakes apart (the running
// number and the fields the table lists: age, phone), and the search reads those too.
//
// Keys: typing, Down, Enter, Space or F4 on the box opens the popup (a typed letter starts the
// search); in the popup the arrows and Page keys move, Enter chooses, Esc closes unchanged.

#include <QAbstractListModel>
#include <QFrame>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/definition.h"

class QLineEdit;
class QListView;

namespace medora {
class RecordStore;
}

namespace medora::ui {

struct Theme;

struct RefEntry {
    QString id;
    QString title;
    QString detail;         // number and listed fields, joined with " · "
    std::string searchKey;  // title and detail, lower-cased
};

// The records of `target` as entries, sorted by title compared case-insensitively.
std::vector<RefEntry> refEntries(const AppDefinition& def, const RecordStore& store,
                                 const TableDef& target);

class RefEntryModel : public QAbstractListModel {
public:
    static constexpr int kDetailRole = Qt::UserRole + 1;
    static constexpr int kIdRole = Qt::UserRole + 2;

    explicit RefEntryModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // `none` is the text of a first entry standing for no record (empty for none).
    void setEntries(std::shared_ptr<const std::vector<RefEntry>> entries, QString none);
    // Keeps the entries whose title or detail holds `text`, case-insensitively; "None" only
    // while the search is empty.
    void setSearch(const QString& text);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString idAt(int row) const;
    int rowOfId(const QString& id) const;

private:
    std::shared_ptr<const std::vector<RefEntry>> entries_;
    QString none_;
    std::string search_;
    std::vector<int> shown_;  // indices into entries_, -1 for "None"
};

// Title on the first line, the detail below it in the secondary colour, both elided.
class RefEntryDelegate : public QStyledItemDelegate {
public:
    RefEntryDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), theme_(theme) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const Theme& theme_;
};

class RefPickerPopup : public QFrame {
public:
    static constexpr int kMaxHeight = 420;

    RefPickerPopup(const Theme& theme, QWidget* parent);
    // Shows the list under `anchor` with `search` typed.
    void open(QWidget* anchor, const QString& search, const QString& currentId);
    std::function<void(const QString& id)> onChosen;
    // The entries, built off the window's thread; a search typed meanwhile applies to them.
    void setEntries(std::shared_ptr<const std::vector<RefEntry>> entries);
    QString noneText;
    RefEntryModel* model() const { return model_; }
    QLineEdit* searchBox() const { return search_; }
    QListView* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row);
    void moveTo(int row);

    RefEntryModel* model_;
    QLineEdit* search_;
    QListView* list_;
};

// The closed box: the chosen record's title, opening the popup from the mouse or the keyboard.
class RefBox : public QPushButton {
public:
    RefBox(const Theme& theme, QWidget* parent);
    std::function<void(const QString& typed)> onOpen;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme& theme_;
};

}  // namespace medora::ui
