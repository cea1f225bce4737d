// The details people see every day: values that read as typed inside right-to-left text, rail
// labels that fit under their icons, and a date picker in the app's colours with the locale's
// weekend. Pictures of each go to the build folder.

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>

#include "app/formatting.h"
#include "l10n/language.h"
#include "l10n/translate.h"
#include "lab/order_figures.h"
#include "store/record.h"
#include "ui/form/date_editor.h"
#include "ui/form/field_editor.h"
#include "ui/records/record_list_model.h"
#include "ui/records/record_list_screen.h"
#include "ui/records/record_rows_view.h"
#include "ui/reports/report_screens.h"
#include "ui/shell/navigation_list.h"
#include "ui/theme/theme.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

// Takes its argument by value, so the removals work on a copy and the caller keeps the marked
// text. Tests use it in two ways: to search screen text for a plain value, and to build the
// unprotected paragraph that shows what would happen without the four marks.
QString withoutIsolates(QString text) {
    return text.remove(QChar(0x2066))
        .remove(QChar(0x2067))
        .remove(QChar(0x2068))
        .remove(QChar(0x2069));
}

// Whether `value`, found in `paragraph` laid out on one line in `direction` (as a list row or a
// label paints it), shows its characters from left to right in the order they were typed.
::testing::AssertionResult readsAsTyped(const QString& paragraph, Qt::LayoutDirection direction,
                                        const QString& value) {
    // The first occurrence is the one measured. The value must stand in the paragraph in one
    // piece: isolates around it do no harm, but one between its characters would make this search
    // fail.
    const int at = paragraph.indexOf(value);
    if (at < 0)
        return ::testing::AssertionFailure()
               << value.toStdString() << " is not in " << paragraph.toStdString();
    QTextLayout layout(paragraph, QApplication::font());
    // The direction set here is the paragraph's base direction. The same string can come out in a
    // different order under left to right and right to left, so it has to match the way the screen
    // paints the text.
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The width is far beyond any paragraph used here, so everything stays on the single line
    // created above and all x positions can be compared with each other.
    line.setLineWidth(100000);
    layout.endLayout();
    double previous = -1e9;
    // Walks the characters in typed order and asks where each was drawn. If "0.6 – 1.2" is painted
    // as "1.2 – 0.6", x grows over 0, the point and 6, then the dash lies to the left of the 6 and
    // the check fails there.
    for (int i = 0; i < value.size(); ++i) {
        // Spaces are not measured but still count in i, so at + i goes on pointing at the right
        // character of the paragraph.
        if (value[i].isSpace()) continue;
        const QList<QGlyphRun> runs = line.glyphRuns(at + i, 1);
        if (runs.isEmpty() || runs.front().positions().isEmpty())
            return ::testing::AssertionFailure() << "no glyph for character " << i;
        const double x = runs.front().positions().front().x();
        // Equal positions fail as well: each measured character must start strictly to the right
        // of the one before.
        if (x <= previous)
            return ::testing::AssertionFailure()
                   << value.toStdString() << " is reordered in " << paragraph.toStdString();
        previous = x;
    }
    return ::testing::AssertionSuccess();
}

// Starts each test with a loaded application and its sample data, and offers ways to reach a
// table, a row or a detail value by its text. The search helpers answer with null or an empty pair
// when nothing matches, so a test has to assert on the result before using it.
class EverydayDetails : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
        app().loadSampleData();
        settle();
    }
    void TearDown() override {
        // TearDown also runs when a test stopped at a failed ASSERT, perhaps with the dark theme
        // still on. Light is put back before the base fixture does its own teardown.
        root->setDark(false);
        UiTest::TearDown();
    }
    void save(QWidget* widget, const QString& name) {
        settle();
        // Saving an image does not create folders, so the path is made first; mkpath also succeeds
        // when the folder is already there.
        QDir().mkpath(MEDORA_PNG_DIR);
        const QString path = QString(MEDORA_PNG_DIR) + "/" + name + ".png";
        // A failed ASSERT in a helper leaves only the helper. The test is marked as failed but
        // carries on after the call.
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
    // Selects the rail's entries one after another until the table's page is found, and leaves
    // that entry selected. Only positions 0 to 7 are tried, so a table placed further down would
    // come back as null.
    RecordListScreen* openTable(const std::string& key) {
        for (int i = 0; i < 8; ++i) {
            root->shell()->select(i);
            settle();
            if (auto* list = find<RecordListScreen>(QString::fromStdString("tablePage_" + key)))
                return list;
        }
        return nullptr;
    }
    // The row of the list whose text contains `needle`, as (title, summary).
    std::pair<QString, QString> rowWith(RecordListScreen& list, const QString& needle) {
        RecordListModel* model = list.model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r);
            const QString title = model->data(index, RecordListModel::kTitleRole).toString();
            const QString summary = model->data(index, RecordListModel::kSummaryRole).toString();
            // The search ignores isolates, but the pair returned still has them, because the
            // reading-order check needs the text exactly as the row paints it. The first matching
            // row wins.
            if (withoutIsolates(title + summary).contains(needle)) return {title, summary};
        }
        return {};
    }
    RecordPtr patientWithPhone(const std::string& phone) {
        // The phone is compared as stored, spaces included, so the text asked for must match the
        // sample data character for character.
        for (const RecordPtr& p : app().store().recordsOf("patients"))
            if (textOf(*p, "phone") == phone) return p;
        return nullptr;
    }
    // The value labels of the open detail screen.
    QLabel* detailValue(const QString& value) {
        // The detail screen must already be open, since the result of this lookup is used
        // directly. The label comes back with its marked text untouched.
        for (QLabel* label : find("recordDetailScreen")->findChildren<QLabel*>("tileValue"))
            if (withoutIsolates(label->text()) == value) return label;
        return nullptr;
    }
};

// Each value is checked twice: as the screen shows it, it reads as typed; the same paragraph
// without the isolates would not (in right-to-left languages), so the check can see the fault.
TEST_F(EverydayDetails, ValuesReadAsTypedInListsDetailsAndSentences) {
    const QString phone = "+92 300 5550120";
    const QString email = "ayesha.khan@example.pk";
    RecordPtr patient = patientWithPhone(phone.toStdString());
    ASSERT_NE(patient, nullptr);
    app().change([&](RecordStore& store) {
        // The edit is made on a copy and put back through the store. Only the e-mail and the name
        // change, so the id and number read from `patient` further down hold good either way.
        auto edited = editableCopy(*patient);
        edited->values.set("email", Value(email.toStdString()));
        // An Arabic lab's patient: her name starts the order's row, before its date.
        edited->values.set("name",
                           Value("\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644"));
        store.putRecord(edited);
    });
    settle();
    const QString patientNumber = QString::fromStdString(textOf(*patient, "number"));
    RecordPtr order;
    // The loop does not stop at a match, so the patient's last order in the store's sequence is
    // the one used throughout the test.
    for (const RecordPtr& o : app().store().recordsOf("orders"))
        if (textOf(*o, "patient") == patient->id) order = o;
    ASSERT_NE(order, nullptr);
    // Her doctor's name is Arabic too, so the order's date follows right-to-left letters.
    RecordPtr doctor = app().store().getRecord("doctors", textOf(*order, "doctor"));
    ASSERT_NE(doctor, nullptr);
    app().change([&](RecordStore& store) {
        auto edited = editableCopy(*doctor);
        edited->values.set("name", Value("\u062F. \u0623\u062D\u0645\u062F"));
        store.putRecord(edited);
    });
    settle();
    const QString orderNumber = QString::fromStdString(textOf(*order, "number"));
    const QString orderDate = QString::fromStdString(formatDate(dateOf(*order, "date")));
    // A range has no letter to give it a direction: "0.6 – 1.2" must not read "1.2 – 0.6".
    QString range;
    // Takes the first range text that is not empty. It must have two ends joined by an en dash,
    // which the assertion below demands, because it is the swapping of those ends that the cases
    // look for.
    for (const RecordPtr& item : orderItems(app().store(), *order))
        if (range.isEmpty())
            range = QString::fromStdString(normalRangeText(itemTest(app().store(), *item).get()));
    ASSERT_TRUE(range.contains(QChar(0x2013))) << range.toStdString();

    // `breaks`: the value is reordered when set into the paragraph without isolates (digits
    // after a right-to-left letter or at the start of the paragraph). A value whose first letter
    // is Latin reads right by Unicode's rules alone; it is isolated all the same.
    struct Case {
        const char* language;
        // `kind` chooses the value and `where` the screen, both by exact text in the chains below.
        // An unknown kind would fall through to the order's number; an unknown place would leave
        // the paragraph empty and fail the case.
        const char* kind;
        const char* where;
        bool breaks;
    } cases[] = {
        {"ar", "phone", "patients list row", true},
        {"ur", "phone", "patients list row", true},
        {"ar", "phone", "patient detail", true},
        {"ar", "date", "orders list row", true},
        {"ur", "date", "orders list row", true},
        {"ar", "sample number", "orders list row", false},
        {"ar", "amount", "orders list row", false},
        {"ar", "record number", "patient detail", false},
        {"ar", "e-mail", "patient detail", false},
        {"ar", "sample number", "delete sentence", false},
        {"ar", "normal range", "order detail test list", true},
        // A date alone in a cell of a right-to-left table would read "Mar 2025 07".
        {"ar", "date", "report table", true},
        {"ur", "date", "report table", true},
        {"ur", "normal range", "order detail test list", true},
        {"de", "phone", "patients list row", false},
        {"en", "date", "orders list row", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.kind + " in " + c.where);
        root->chooseLanguage(c.language);
        settle();
        const bool rtl = languageOrEnglish(c.language).rightToLeft;
        const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        const std::string kind = c.kind;
        // "sample number" and "amount" both end at the order's number. For an amount that is only
        // a start: the value is replaced below by the money text cut from the row itself.
        QString paragraph, value = kind == "phone"           ? phone
                                   : kind == "e-mail"        ? email
                                   : kind == "record number" ? patientNumber
                                   : kind == "date"          ? orderDate
                                   : kind == "normal range"  ? range
                                                             : orderNumber;
        const std::string where = c.where;
        if (where == "patients list row") {
            RecordListScreen* list = openTable("patients");
            ASSERT_NE(list, nullptr);
            paragraph = rowWith(*list, value).second;
        } else if (where == "orders list row") {
            RecordListScreen* list = openTable("orders");
            ASSERT_NE(list, nullptr);
            // The row is looked up by the order's number even when the date is under test, since
            // several orders can share a date.
            auto [title, summary] = rowWith(*list, orderNumber);
            if (kind == "amount") {
                // The row's money stat, e.g. "Total: Rs 2,100".
                const QString plain = withoutIsolates(summary);
                const int rs =
                    plain.indexOf(QString::fromStdString(app().moneyFormat().symbol) + QChar(' '));
                ASSERT_GE(rs, 0) << summary.toStdString();
                // With "Total: Rs 2,100" the symbol is found at 7, so `end` starts at 7 + 2 + 1 =
                // 10, on the first digit. The loop carries it over digits and commas to 15, and
                // the value becomes the 8 characters "Rs 2,100".
                int end = rs + int(app().moneyFormat().symbol.size()) + 1;
                while (end < plain.size() && (plain[end].isDigit() || plain[end] == ',')) ++end;
                value = plain.mid(rs, end - rs);
                paragraph = summary;
            } else {
                paragraph = kind == "date" ? summary : title;
            }
        } else if (where == "patient detail") {
            RecordListScreen* list = openTable("patients");
            ASSERT_NE(list, nullptr);
            const int row = list->model()->rowOf(patient->id);
            // An absent patient must stop the test here, before a negative row reaches openRow.
            ASSERT_GE(row, 0);
            list->openRow(row);
            settle();
            QLabel* label = detailValue(value);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->layoutDirection(), direction);
            paragraph = label->text();
            // Closing the detail lets the next case start from the lists again, and its lookup by
            // name then finds its own detail screen instead of this one.
            root->popPage(find("recordDetailScreen"));
            settle();
        } else if (where == "order detail test list") {
            RecordListScreen* list = openTable("orders");
            ASSERT_NE(list, nullptr);
            list->openRow(list->model()->rowOf(order->id));
            settle();
            // dynamic_cast: our views carry no meta-object of their own, so findChildren would
            // hand back every list view of the page as one.
            for (auto* view : find("recordDetailScreen")->findChildren<QListView*>()) {
                auto* rows = dynamic_cast<RecordRowsView*>(view);
                if (!rows) continue;
                for (int r = 0; r < rows->rows()->rowCount(); ++r) {
                    const QString summary =
                        rows->rows()
                            ->data(rows->rows()->index(r), RecordListModel::kSummaryRole)
                            .toString();
                    if (withoutIsolates(summary).contains(value)) paragraph = summary;
                }
            }
            root->popPage(find("recordDetailScreen"));
            settle();
        } else if (where == "report table") {
            // The reports entry follows directly after the tables in the rail, so the number of
            // tables is its index.
            root->shell()->select(int(app().definition().tables.size()));
            settle();
            auto* reports = find<ReportsScreen>("reportsPage");
            ASSERT_NE(reports, nullptr);
            reports->openReport(0);  // the daily collection, a row per day
            settle();
            auto* table = find<QTableView>("reportTable");
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->layoutDirection(), direction);
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QString cell = table->model()->index(r, 0).data().toString();
                // The whole cell must equal the date, as the case is about a date standing alone.
                // If no row has the order's day, the paragraph stays empty and the check after the
                // chain fails.
                if (withoutIsolates(cell) == value) paragraph = cell;
            }
            root->popPage(find("reportScreen"));
            settle();
        } else if (where == "delete sentence") {
            RecordListScreen* list = openTable("orders");
            ASSERT_NE(list, nullptr);
            list->openRow(list->model()->rowOf(order->id));
            settle();
            QTest::mouseClick(find<QPushButton>("deleteButton"), Qt::LeftButton);
            settle();
            // The question must not block its caller: the click has already returned, and the box
            // is read while it is still open.
            auto* question = find<QMessageBox>("deleteQuestion");
            ASSERT_NE(question, nullptr);
            paragraph = question->text();
            // The question is answered with cancel because later cases open this same order again.
            QTest::mouseClick(find<QPushButton>("cancelDeleteButton"), Qt::LeftButton);
            settle();
            root->popPage(find("recordDetailScreen"));
            settle();
        }
        // Guards every branch above: an empty paragraph means the value was not found on its
        // screen.
        ASSERT_FALSE(paragraph.isEmpty());
        EXPECT_TRUE(readsAsTyped(paragraph, direction, value));
        // For the Arabic phone `breaks` is true, so the stripped paragraph must fail to read as
        // typed; for the German one it is false, so it must pass. The line before has shown that
        // the value is present, so a failure here means reordering and not a missing text.
        EXPECT_EQ(bool(readsAsTyped(withoutIsolates(paragraph), direction, value)), !c.breaks)
            << "the paragraph without isolates";
        if (!rtl) {
            // Left to right, a Latin value is set as it is (only right-to-left ones are held).
            EXPECT_FALSE(paragraph.contains(QChar(0x2066) + value)) << "nothing added";
            EXPECT_FALSE(paragraph.contains(QChar(0x2068) + value)) << "nothing added";
        }
    }
    root->chooseLanguage("ar");
    settle();
    openTable("patients");
    save(window.get(), "patients-arabic");
    root->chooseLanguage("en");
    settle();
}

// Every label of the compact rail shows under its icon in at most two lines, in every language;
// German has the longest ("Untersuchungskatalog", "Einstellungen"), which show whole.
TEST_F(EverydayDetails, CompactRailLabelsWrapToTwoLinesAndEndInAnEllipsisBeyond) {
    // At this width the shell is expected to use the compact rail, which the loop confirms for
    // each language before measuring anything.
    resizeWindow(1000);
    auto* rail = find<NavigationList>("navigationRail");
    ASSERT_NE(rail, nullptr);
    const QFont font = NavigationList::compactLabelFont(rail->font());
    const QFontMetrics metrics(font);
    const int width = NavigationList::kCompactLabelWidth;
    for (const Language& language : languages()) {
        SCOPED_TRACE(std::string(language.code));
        root->chooseLanguage(std::string(language.code));
        settle();
        // The rail is looked up afresh after each change of language, so the checks do not rely on
        // a widget that the change may have replaced.
        rail = find<NavigationList>("navigationRail");
        ASSERT_EQ(rail->form(), NavigationList::Form::CompactRail);
        for (int i = 0; i < rail->count(); ++i) {
            const QString label = rail->item(i)->text();
            const QStringList lines = NavigationList::compactLabelLines(label, font, width);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), 2) << label.toStdString();
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
            // Shown whole: nothing cut off at either end (a word broken in two has a hyphen).
            QStringList shown = lines;
            // A word broken in two gains a hyphen that the label never had, so it is taken off
            // before comparing. A label with a hyphen of its own is left alone, or a real
            // character would be lost.
            if (shown.size() == 2 && shown[0].endsWith('-') && !label.contains('-'))
                shown[0].chop(1);
            // Spaces are dropped on both sides, because a label wrapped between two words has no
            // space left where the line ends.
            EXPECT_EQ(shown.join("").remove(' '), QString(label).remove(' '))
                << label.toStdString();
            // The cell has room for both lines.
            EXPECT_GE(rail->visualItemRect(rail->item(i)).height(), 40 + 2 * metrics.height());
        }
        if (language.code == "de") save(rail, "rail-compact-german");
        if (language.code == "ar") save(window.get(), "rail-compact-arabic");
    }
    root->chooseLanguage("de");
    root->setDark(true);
    settle();
    save(find("navigationRail"), "rail-compact-german-dark");
    root->setDark(false);
    // The remaining checks call the wrapping function directly and need no rail entry with such a
    // text. They cover its three outcomes: a word too long for two lines, one that fits on a
    // single line and one that is broken once.
    const QStringList cut = NavigationList::compactLabelLines(
        "Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen", font, width);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    EXPECT_TRUE(cut[0].startsWith("Donau"));
    EXPECT_EQ(NavigationList::compactLabelLines("Aufträge", font, width), QStringList{"Aufträge"});
    const QStringList catalogue =
        NavigationList::compactLabelLines("Untersuchungskatalog", font, width);
    ASSERT_EQ(catalogue.size(), 2);
    EXPECT_TRUE(catalogue[0].endsWith('-')) << "the word is broken visibly";
    EXPECT_FALSE(catalogue[1].endsWith(QChar(0x2026)));
    root->chooseLanguage("en");
    settle();
}

// Adds opening and closing the calendar to the loaded application. Each openPicker needs its
// closePicker before the next round, since opening starts from the orders table and puts a new
// form on top.
class DatePicker : public EverydayDetails {
protected:
    QCalendarWidget* openPicker() {
        // Today is fixed before the form is opened, so the real date of the run does not enter
        // into it.
        clock.setToday(Date{2025, 3, 7});
        openTable("orders");
        QTest::mouseClick(find<QPushButton>("newRecordButton"), Qt::LeftButton);
        settle();
        auto* date = find<FieldEditor>("field_date");
        if (!date) return nullptr;
        auto* box = date->findChild<QLineEdit*>("input");
        box->setFocus();
        // Space pressed in the date's text box opens the calendar, so this goes the keyboard's way
        // and not through a button.
        QTest::keyClick(box, Qt::Key_Space);
        settle();
        return find<QCalendarWidget>("calendar");
    }
    void closePicker() {
        // The picker goes first and the form beneath it second. The picker may already be gone,
        // hence the test for null.
        if (QWidget* picker = find("datePicker")) picker->close();
        settle();
        root->popPage(find("recordForm"));
        settle();
    }
};

TEST_F(DatePicker, MarksTheLocalesWeekendHasNoWeekNumbersAndMirrorsInArabic) {
    const Theme theme = Theme::lightTheme();
    struct Case {
        const char* language;
        std::vector<Qt::DayOfWeek> weekend;
        Qt::DayOfWeek firstDay;
    } cases[] = {
        {"en", {Qt::Saturday, Qt::Sunday}, Qt::Sunday},
        {"ar", {Qt::Friday, Qt::Saturday}, Qt::Saturday},
        {"de", {Qt::Saturday, Qt::Sunday}, Qt::Monday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        root->chooseLanguage(c.language);
        settle();
        QCalendarWidget* calendar = openPicker();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
        EXPECT_EQ(calendar->firstDayOfWeek(), c.firstDay);
        // Qt numbers the days from Monday as 1 to Sunday as 7, so the whole week is checked. In
        // Arabic days 5 and 6 must have the weekend colour, and 1 to 4 and 7 the plain text
        // colour; a weekend left over from another locale would fail.
        for (int d = Qt::Monday; d <= Qt::Sunday; ++d) {
            const bool weekend = std::count(c.weekend.begin(), c.weekend.end(), Qt::DayOfWeek(d));
            EXPECT_EQ(calendar->weekdayTextFormat(Qt::DayOfWeek(d)).foreground().color(),
                      weekend ? weekendColour(theme) : theme.text)
                << "day " << d;
        }
        const bool rtl = std::string(c.language) == "ar";
        EXPECT_EQ(calendar->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // These are the object names Qt's own calendar gives its two month buttons; the lookup
        // depends on them.
        auto* previous = calendar->findChild<QToolButton*>("qt_calendar_prevmonth");
        auto* next = calendar->findChild<QToolButton*>("qt_calendar_nextmonth");
        ASSERT_TRUE(previous && next);
        // Both positions are mapped to the calendar so that they share one origin. The previous
        // month must lie to the right of the next one exactly when the language is right to left.
        EXPECT_EQ(previous->mapTo(calendar, QPoint()).x() > next->mapTo(calendar, QPoint()).x(),
                  rtl)
            << "the previous month is at the start edge";
        if (rtl) save(find("datePicker"), "date-picker-arabic");
        closePicker();
    }
    root->chooseLanguage("en");
    settle();
}

// The month bar and the days take the theme's colours in both themes (the stock header was light
// grey on light blue in dark mode).
TEST_F(DatePicker, TakesTheThemesColoursInLightAndDark) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is switched before the picker opens, and the picker is closed at the end of
        // each round, so each calendar is opened under the theme it is compared with.
        root->setDark(dark);
        settle();
        const Theme theme = Theme::forMode(dark);
        QCalendarWidget* calendar = openPicker();
        ASSERT_NE(calendar, nullptr);
        QWidget* bar = calendar->findChild<QWidget*>("qt_calendar_navigationbar");
        ASSERT_NE(bar, nullptr);
        const QImage barImage = bar->grab().toImage();
        // The pixel lies near the bar's corner, where its background shows and not a button or the
        // month's name. Comparing rgb() leaves out how each QColor is stored.
        EXPECT_EQ(barImage.pixelColor(2, 2).rgb(), theme.primaryContainer.rgb());
        auto* days = calendar->findChild<QAbstractItemView*>();
        ASSERT_NE(days, nullptr);
        const QImage daysImage = days->viewport()->grab().toImage();
        // Two pixels in from the bottom right is the corner of the last day's cell, clear of the
        // number drawn in its middle.
        EXPECT_EQ(daysImage.pixelColor(daysImage.width() - 2, daysImage.height() - 2).rgb(),
                  theme.surface.rgb());
        save(find("datePicker"), dark ? "date-picker-dark" : "date-picker-light");
        closePicker();
    }
}

// A scroll bar that can be seen: its handle stands out from the page in both themes.
TEST_F(EverydayDetails, ScrollBarsAreVisibleInBothThemes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        root->setDark(dark);
        settle();
        const Theme theme = Theme::forMode(dark);
        // The low height makes the list of tests overflow; without that there would be no scroll
        // bar to look at.
        resizeWindow(1280, 420);
        RecordListScreen* list = openTable("tests");
        ASSERT_NE(list, nullptr);
        auto* view = find<QListView>("recordList");
        ASSERT_NE(view, nullptr);
        QScrollBar* bar = view->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "the catalogue is longer than the window";
        const QImage image = bar->grab().toImage();
        // The list has not been scrolled, so the handle sits at the top of the bar, and a point 8
        // pixels down its middle falls on it.
        const QColor handle = image.pixelColor(image.width() / 2, 8);
        const auto contrast = [](const QColor& a, const QColor& b) {
            // The absolute difference serves both themes, whether the handle is darker or lighter
            // than the page. Lightness runs from 0 to 255: on a page of 30, a handle would need at
            // least 70 to pass the limit of 40.
            return std::abs(a.lightness() - b.lightness());
        };
        EXPECT_GE(contrast(handle, theme.surface), 40) << handle.name().toStdString();
        save(window.get(), dark ? "scrollbar-dark" : "scrollbar-light");
    }
    resizeWindow(1280);
}

}  // namespace
}  // namespace medora::ui::testing
