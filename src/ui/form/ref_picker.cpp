/*
 * Lets the user pick a record from a long list by typing. The records are first turned into sorted
 * entries, each with a ready lower-case search key; a list model then filters them by keeping row
 * numbers into that shared, unchanging list. The popup keeps the focus in its search box and
 * steers the list from there, and reports the chosen id through a callback after hiding itself.
 * The box that opens it passes on the first typed character as the start of the search. Entries
 * and the text for the empty choice must be set before the popup has anything to show.
 */
#include "ui/form/ref_picker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/formatting.h"
#include "l10n/bidi.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "store/record_store.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// Used for painting, for the popup's height and for the page step, which must agree.
constexpr int kEntryHeight = 48;
constexpr const char* kSeparator = " \u00b7 ";

}  // namespace

// Builds one entry per record, sorted by lower-case title. A record titled "Ann Lee" with number
// 12 and age 34 gets a detail of the number and "Age 34" with a dot between, and the search key
// "ann lee", "12", "age 34" joined by line breaks.
std::vector<RefEntry> refEntries(const AppDefinition& def, const RecordStore& store,
                                 const TableDef& target) {
    std::vector<RefEntry> out;
    std::vector<std::string> lowerTitles;
    const auto records = store.recordsOf(target.key);
    out.reserve(records.size());
    lowerTitles.reserve(records.size());
    const std::string titleKey = target.titleKey();
    for (const RecordPtr& r : records) {
        const std::string title = recordTitle(def, store, r.get());
        std::string detail, searched;
        // Each part isolated where it could be reordered: a phone or a number keeps its order
        // in a right-to-left line, an Arabic name in a left-to-right one.
        const auto add = [&detail, &searched](const std::string& part) {
            if (part.empty()) return;
            if (!detail.empty()) detail += kSeparator;
            detail += isolateValue(part);
            // Searched text is kept without the isolation added for display, which would get in
            // the way of matching. The line break keeps a search from matching across the end of
            // one part and the start of the next.
            searched += "\n" + part;
        };
        if (titleKey != "number") add(r->values.get("number").toText());
        for (const FieldDef& field : target.fields) {
            if (!field.inList || field.key == titleKey) continue;
            std::string shown = formatFieldValue(def, store, *r, field.key);
            // A bare number says nothing without its label (Age 34).
            if (!shown.empty() && field.type == FieldType::Number)
                shown = translate(field.label) + " " + shown;
            add(shown);
        }
        lowerTitles.push_back(lowerCaseText(title));
        out.push_back({QString::fromStdString(r->id), QString::fromStdString(title),
                       QString::fromStdString(detail),
                       lowerTitles.back() + lowerCaseText(searched)});
    }
    // Sorts positions instead of entries, so lowerTitles stays in step with out and each title is
    // lowered once. The stable sort leaves equal titles in the store's order.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lowerTitles[a] < lowerTitles[b]; });
    std::vector<RefEntry> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

// shown_ holds one number per visible row: an index into the entries, or -1 for the empty choice,
// which comes first. Null entries are allowed and give no rows beyond that one.
void RefEntryModel::setEntries(std::shared_ptr<const std::vector<RefEntry>> entries, QString none) {
    beginResetModel();
    entries_ = std::move(entries);
    none_ = std::move(none);
    search_.clear();
    shown_.clear();
    if (!none_.isEmpty()) shown_.push_back(-1);
    for (size_t i = 0; entries_ && i < entries_->size(); ++i) shown_.push_back(int(i));
    endResetModel();
}

void RefEntryModel::setSearch(const QString& text) {
    const std::string search = lowerCaseText(text.trimmed().toStdString());
    // Compared after trimming and lowering, so an added space or a change of case doesn't reset
    // the list.
    if (search == search_) return;
    beginResetModel();
    // A longer search only narrows what the shorter one kept.
    const bool narrows = !search_.empty() && search.starts_with(search_);
    std::vector<int> from;
    if (narrows) {
        from.swap(shown_);
    } else {
        if (!none_.isEmpty()) from.push_back(-1);
        for (size_t i = 0; entries_ && i < entries_->size(); ++i) from.push_back(int(i));
    }
    search_ = search;
    shown_.clear();
    for (int i : from) {
        if (i < 0) {
            // The empty choice is offered only while nothing is searched.
            if (search_.empty()) shown_.push_back(i);
        } else if (search_.empty() ||
                   (*entries_)[size_t(i)].searchKey.find(search_) != std::string::npos) {
            shown_.push_back(i);
        }
    }
    endResetModel();
}

int RefEntryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant RefEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size()) return {};
    const int i = shown_[size_t(index.row())];
    if (i < 0) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return none_;
        // An empty id stands for the empty choice, and rowOfId finds that row by it.
        if (role == kIdRole) return QString();
        return {};
    }
    const RefEntry& e = (*entries_)[size_t(i)];
    switch (role) {
        case Qt::DisplayRole:
            return e.title;
        case Qt::AccessibleTextRole:
            return e.detail.isEmpty() ? e.title : e.title + ", " + e.detail;
        case kDetailRole:
            return e.detail;
        case kIdRole:
            return e.id;
        default:
            return {};
    }
}

QString RefEntryModel::idAt(int row) const {
    // A row out of range also gives an empty id, the same as the empty choice, so callers must
    // check the row first.
    return data(index(row, 0), kIdRole).toString();
}

int RefEntryModel::rowOfId(const QString& id) const {
    for (size_t r = 0; r < shown_.size(); ++r) {
        const int i = shown_[r];
        if (i < 0 ? id.isEmpty() : (*entries_)[size_t(i)].id == id) return int(r);
    }
    // Not found, or hidden by the current search.
    return -1;
}

QSize RefEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {280, kEntryHeight};
}

// An entry 48 high leaves 40 inside the padding: 20 for the title and 20 for the detail. Without a
// detail the title is centred in the whole 40. Rectangles are worked out left to right and
// mirrored by visualRect.
void RefEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, theme_.selection);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme_.selection.lighter(theme_.isDark ? 80 : 104));
    const QRect inner = r.adjusted(12, 4, -12, -4);
    const QString detail = index.data(RefEntryModel::kDetailRole).toString();
    const Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
    QFont font = option.font;
    painter->setFont(font);
    painter->setPen(theme_.text);
    const QFontMetrics fm(font);
    const int half = inner.height() / 2;
    const QRect titleRect =
        detail.isEmpty() ? inner : QRect(inner.left(), inner.top(), inner.width(), half);
    painter->drawText(
        QStyle::visualRect(option.direction, r, titleRect), int(align),
        fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width()));
    if (!detail.isEmpty()) {
        QFont small = font;
        // The point size is -1 when the font was set in pixels, and then the pixel size is scaled
        // instead: 13 becomes 11, and never less than 9.
        if (font.pointSizeF() > 0)
            small.setPointSizeF(font.pointSizeF() * 0.9);
        else
            small.setPixelSize(std::max(9, font.pixelSize() * 9 / 10));
        painter->setFont(small);
        painter->setPen(theme_.secondaryText);
        const QRect detailRect(inner.left(), inner.top() + half, inner.width(), half);
        painter->drawText(QStyle::visualRect(option.direction, r, detailRect), int(align),
                          QFontMetrics(small).elidedText(detail, Qt::ElideRight, inner.width()));
    }
    painter->restore();
}

// The list never takes the focus. Typing stays in the search box, whose event filter turns the
// movement keys into moves in the list.
RefPickerPopup::RefPickerPopup(const Theme& theme, QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName("refPicker");
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName("pickerSearch");
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    model_ = new RefEntryModel(this);
    list_ = new QListView(this);
    list_->setObjectName("pickerList");
    list_->setModel(model_);
    list_->setItemDelegate(new RefEntryDelegate(theme, list_));
    // One height for every entry: the view never measures 20,000 rows.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(search_);
    column->addWidget(list_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setSearch(text);
        moveTo(0);
    });
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { choose(index.row()); });
}

void RefPickerPopup::open(QWidget* anchor, const QString& search, const QString& currentId) {
    setLayoutDirection(anchor->layoutDirection());
    search_->setText(search);
    // Does nothing if setText above already caused the same search. The selection comes after it,
    // since a new search moves to the first row.
    model_->setSearch(search);
    // The present choice is selected only when the list opens without a search; otherwise the
    // first match is.
    const int current = search.isEmpty() ? model_->rowOfId(currentId) : -1;
    moveTo(current >= 0 ? current : 0);
    // Wide enough for a number, an age and a phone under the name.
    const int width = std::min(std::max(anchor->width(), 460), anchor->window()->width() - 32);
    // Room for at least four entries, so a short or empty list doesn't shrink the popup to a
    // strip.
    const int rows = std::max(4, model_->rowCount());
    const int height = std::min(kMaxHeight, search_->sizeHint().height() + 34 +
                                                2 * list_->frameWidth() + rows * kEntryHeight);
    // Right to left, the right edges line up: with a box of 360 and a popup of 460, it starts 100
    // to the left of the box.
    QPoint at = anchor->mapToGlobal(
        QPoint(anchor->layoutDirection() == Qt::RightToLeft ? anchor->width() - width : 0,
               anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // If it would run off the bottom of the screen it goes above the box, but not higher than
        // the top of the usable area.
        if (at.y() + height > room.bottom())
            at.setY(std::max(room.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height));
    }
    setGeometry(QRect(at, QSize(width, height)));
    show();
    activateWindow();
    search_->setFocus(Qt::PopupFocusReason);
    // Puts the cursor after the text without selecting it, so the next character adds to the
    // search instead of replacing it.
    search_->end(false);
}

void RefPickerPopup::setEntries(std::shared_ptr<const std::vector<RefEntry>> entries) {
    // noneText is read here, so it must be set before the entries. The model forgets its search on
    // new entries, and the next line applies the typed one again.
    model_->setEntries(std::move(entries), noneText);
    model_->setSearch(search_->text());
    moveTo(0);
}

void RefPickerPopup::moveTo(int row) {
    if (model_->rowCount() == 0) return;
    // Moves past either end stop at the first or last row, so the callers needn't check.
    row = std::clamp(row, 0, model_->rowCount() - 1);
    const QModelIndex index = model_->index(row, 0);
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
}

void RefPickerPopup::choose(int row) {
    // Enter on an empty list arrives as row -1 and is ignored, leaving the popup open.
    if (row < 0 || row >= model_->rowCount()) return;
    // The id is read first and the popup hidden before the callback, which may then open something
    // else or change the entries.
    const QString id = model_->idAt(row);
    hide();
    if (onChosen) onChosen(id);
}

bool RefPickerPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = list_->currentIndex().row();
    // One entry less than fits, so a page step keeps one in view: a list 300 high holds 6 and
    // moves by 5.
    const int page = std::max(1, list_->viewport()->height() / kEntryHeight - 1);
    switch (key->key()) {
        case Qt::Key_Down:
            moveTo(row + 1);
            return true;
        case Qt::Key_Up:
            moveTo(row - 1);
            return true;
        case Qt::Key_PageDown:
            moveTo(row + page);
            return true;
        case Qt::Key_PageUp:
            moveTo(row - page);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose(row);
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        default:
            // Other keys go on to the search box as ordinary typing.
            return QFrame::eventFilter(watched, event);
    }
}

RefBox::RefBox(const Theme& theme, QWidget* parent) : QPushButton(parent), theme_(theme) {
    setProperty("role", "refBox");
}

void RefBox::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect at = QStyle::visualRect(layoutDirection(), rect(),
                                        QRect(width() - 32, (height() - 20) / 2, 20, 20));
    // Drawn over the finished button, 20 square and 12 from the trailing edge.
    painter.drawPixmap(at, themedIcon("chevron-down", theme_.secondaryText, 20).pixmap(20, 20));
}

void RefBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Space is taken here, before the test for printable text, so it opens the list without a
    // search for a blank.
    if (key == Qt::Key_Down || key == Qt::Key_F4 || key == Qt::Key_Return || key == Qt::Key_Enter ||
        key == Qt::Key_Space) {
        if (onOpen) onOpen({});
        return;
    }
    // Typing "a" opens the list already searching for it. Keys with Ctrl or Alt are left out, so
    // shortcuts such as Ctrl+S still reach the form.
    if (plain && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        if (onOpen) onOpen(event->text());
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace medora::ui
