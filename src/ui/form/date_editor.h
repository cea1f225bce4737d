#pragma once
// A date: a read-only box with the date as 07 Mar 2025 and a calendar button; pressing the box
// (or Enter, Space or Alt+Down in it) opens the calendar picker, from 1 January 1950 to
// 1 January 2100. Picking stores the year-month-day text; dismissing changes nothing.

#include "ui/form/field_editor.h"

#include <QColor>

class QLineEdit;
class QDialog;
class QCalendarWidget;
class QLocale;

namespace medora::ui {

struct Theme;

// The calendar in the theme's colours, without week numbers, starting its weeks and marking its
// weekend days (in weekendColour) as the locale does; its month arrows follow its direction.
void themeCalendar(QCalendarWidget& calendar, const Theme& theme, const QLocale& locale);
QColor weekendColour(const Theme& theme);

class DateFieldEditor : public FieldEditor {
public:
    DateFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;
    void openPicker();
    QDialog* picker() const { return picker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDate();
    QLineEdit* box_;
    QDialog* picker_ = nullptr;
};

}  // namespace medora::ui
