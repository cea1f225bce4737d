/*
 * Edits a date field through a read-only box whose text is drawn from the shared working values
 * and whose only way to change is a modal calendar. Mouse releases and opening keys on the box are
 * caught by an event filter and lead to the same picker as the calendar button. A picked day is
 * written to the working values first and the box is then redrawn from them, so the box keeps no
 * date of its own. The calendar colouring stands apart from the editor and needs just a theme and
 * a locale.
 */
#include "ui/form/date_editor.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "l10n/translate.h"
#include "store/record.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// A value that isn't text counts as no date, so the box stays blank and the picker starts at
// today.
std::optional<Date> dateOfValue(const Value& value) {
    if (!value.isText()) return std::nullopt;
    return dateOfText(value.asText());
}

}  // namespace

void themeCalendar(QCalendarWidget& calendar, const Theme& theme, const QLocale& locale) {
    calendar.setLocale(locale);
    calendar.setFirstDayOfWeek(locale.firstDayOfWeek());
    calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar.setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    QTextCharFormat header;
    header.setForeground(theme.secondaryText);
    header.setBackground(theme.surface);
    header.setFontWeight(QFont::DemiBold);
    calendar.setHeaderTextFormat(header);
    // The locale's weekend, not Qt's Saturday and Sunday: Friday and Saturday in Arabic.
    const QList<Qt::DayOfWeek> working = locale.weekdays();
    // Qt numbers the days 1 (Monday) to 7 (Sunday). With a working week of Sunday to Thursday,
    // days 5 and 6 are missing from the list and get the weekend colour.
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d) {
        const auto day = Qt::DayOfWeek(d);
        QTextCharFormat format;
        format.setForeground(working.contains(day) ? theme.text : weekendColour(theme));
        calendar.setWeekdayTextFormat(day, format);
    }
    // The month arrows point the way the month moves, which mirrors right to left.
    const bool rtl = calendar.layoutDirection() == Qt::RightToLeft;
    // The arrows are found by the object names Qt gives its own navigation buttons; if one isn't
    // found, its icon is left as it is.
    if (auto* previous = calendar.findChild<QToolButton*>("qt_calendar_prevmonth"))
        previous->setIcon(themedIcon(rtl ? "chevron-right" : "chevron-left", theme.text));
    if (auto* next = calendar.findChild<QToolButton*>("qt_calendar_nextmonth"))
        next->setIcon(themedIcon(rtl ? "chevron-left" : "chevron-right", theme.text));
}

QColor weekendColour(const Theme& theme) {
    return theme.primary;
}

DateFieldEditor::DateFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QLineEdit(this);
    box_->setObjectName("input");
    box_->setReadOnly(true);
    box_->setCursor(Qt::PointingHandCursor);
    QAction* calendar = box_->addAction(themedIcon("calendar", state.theme.secondaryText),
                                        QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, [this] { openPicker(); });
    // The filter sees the box's events before the box does, which lets a read-only line edit act
    // like a button.
    box_->installEventFilter(this);
    setInput(box_);
    showDate();
}

QWidget* DateFieldEditor::input() const {
    return box_;
}

void DateFieldEditor::showDate() {
    // Reads the working value each time, so a change must be stored there before this is called.
    const std::optional<Date> date = dateOfValue(state_.working.get(field_.key));
    box_->setText(date ? QString::fromStdString(formatDate(date)) : QString());
}

bool DateFieldEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            openPicker();
            // Returning true ends the event here, so the line edit doesn't handle it as well.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                key->key() == Qt::Key_Enter ||
                (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
                openPicker();
                return true;
            }
        }
    }
    return FieldEditor::eventFilter(watched, event);
}

void DateFieldEditor::openPicker() {
    // One picker at a time: a second request while it is open does nothing.
    if (picker_) return;
    picker_ = new QDialog(this);
    picker_->setObjectName("datePicker");
    picker_->setWindowTitle(QString::fromStdString(translate(field_.label)));
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(picker_);
    auto* calendar = new QCalendarWidget(picker_);
    calendar->setObjectName("calendar");
    calendar->setMinimumDate(QDate(1950, 1, 1));
    calendar->setMaximumDate(QDate(2100, 1, 1));
    calendar->setGridVisible(false);
    themeCalendar(*calendar, state_.theme, QLocale());
    const std::optional<Date> current = dateOfValue(state_.working.get(field_.key));
    const Date start = current ? *current : state_.app.store().today();
    calendar->setSelectedDate(QDate(start.year, start.month, start.day));
    column->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, picker_, [this](const QDate& d) {
        // Stored before showDate, which reads it back, and before accept, which closes the dialog.
        state_.working.set(field_.key, Value(dateKey(Date{d.year(), d.month(), d.day()})));
        showDate();
        picker_->accept();
    });
    // Qt emits activated for Enter or a double click; forwarding clicked to it makes a single
    // click pick the day too.
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    // Picking and dismissing both end here, because the dialog deletes itself on closing. Clearing
    // the pointer lets the picker open again.
    connect(picker_, &QObject::destroyed, this, [this] {
        picker_ = nullptr;
        box_->setFocus();
    });
    picker_->open();
    calendar->setFocus();
}

}  // namespace medora::ui
