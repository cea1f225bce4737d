// The record form: typed with the keyboard alone, its checks, the reference editor's "None"
// and help line, a choice that starts empty, and Esc asking before changes are thrown away.

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "base/errors.h"
#include "store/record.h"
#include "ui/form/choice_editors.h"
#include "ui/form/record_form.h"
#include "ui/form/ref_picker.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

// Drives a record form inside the test window and checks it from two sides: the editors' own
// entered() and message(), and the records in the store behind app(). openNewForm starts the app,
// goes to a table with Ctrl and a digit and opens the form through its add button; editors are
// then looked up by field key. settle() comes between an action that opens or closes a page and
// the next lookup by name. Two tests build a RecordForm themselves and push it on root, with a
// save callback that notes the values or throws instead of writing to the store.
class Form : public UiTest {
protected:
    // Opens the table's destination and its "New ..." form with the keyboard.
    RecordForm* openNewForm(Qt::Key destination) {
        // The app starts here, so whatever the form reads while opening, such as the clock's day,
        // has to be set before openNewForm is called.
        startLoaded();
        QTest::keyClick(window.get(), destination, Qt::ControlModifier);
        settle();
        auto* add = find<QPushButton>("newRecordButton");
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Space);
        settle();
        return find<RecordForm>("recordForm");
    }
    // The key becomes the object name, so "name" looks for "field_name". Name a derived type when
    // its own methods are needed, as with picker() of RefFieldEditor.
    template <class T = FieldEditor>
    T* editor(const char* key) const {
        return find<T>(QString("field_") + key);
    }
    // The titles the open picker lists, in order.
    static QStringList entries(const RefFieldEditor* editor) {
        QStringList out;
        // Callers open the picker before they ask for its entries.
        const RefEntryModel* model = editor->picker()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    // Works only for editors whose "input" child is a QLineEdit: for a choice or multi-line box
    // findChild gives null, which is dereferenced here. The old text is replaced, so one form can
    // serve several cases.
    void setText(const char* key, const QString& text) const {
        editor(key)->findChild<QLineEdit*>("input")->setText(text);
    }
};

TEST_F(Form, TypedWithTheKeyboardAloneAndSavedWithCtrlS) {
    RecordForm* form = openNewForm(Qt::Key_3);  // Patients
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(find<QLabel>("formTitle")->text(), "New patient");
    ASSERT_EQ(focus(), editor("name")->input()) << "the first field has the focus";
    QTest::keyClicks(focus(), "Asha Rao");
    // Text goes to whatever has the focus, so the Tabs must follow the form's field order; one
    // field more or less in between would put the age or the phone into the wrong box.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClicks(focus(), "34");
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), editor("gender")->input());
    // A letter typed into a choice box selects the entry that starts with it, here "Female".
    QTest::keyClicks(focus(), "F");
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClicks(focus(), "98450 12345");
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClicks(focus(), "asha@example.com");
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClicks(focus(), "  MG Road  ");
    QTest::keyClick(focus(), Qt::Key_S, Qt::ControlModifier);
    settle();

    EXPECT_EQ(find("recordForm"), nullptr) << "a saved form closes";
    const RecordList patients = app().store().recordsOf("patients");
    ASSERT_EQ(patients.size(), 1u);
    const Record& saved = *patients.front();
    EXPECT_EQ(textOf(saved, "name"), "Asha Rao");
    // The typed text "34" is stored as a number, not as a string.
    EXPECT_EQ(saved.values.get("age"), Value(34.0));
    EXPECT_EQ(textOf(saved, "gender"), "Female");
    EXPECT_EQ(textOf(saved, "phone"), "98450 12345");
    EXPECT_EQ(textOf(saved, "address"), "MG Road") << "text is trimmed";
    EXPECT_TRUE(shown("tablePage_patients"));
}

// The boxes are read by the engine's typed-text rules, the very ones the command line reads
// field=value with: every white space of Unicode trimmed, numbers read leniently.
TEST_F(Form, TypedTextIsStoredAsEveryFaceReadsIt) {
    RecordForm* form = openNewForm(Qt::Key_3);  // Patients
    ASSERT_NE(form, nullptr);
    // The literals are cut after the bytes of a leading space because a hex escape runs on over
    // any hex digits that follow: \x83 right before the A of "Asha" would read as one longer
    // escape. The M of "MG Road" is no hex digit and ends the escape by itself.
    const struct {
        const char* key;
        const char* typed;
        Value stored;
    } cases[] = {
        {"name",
         "\xE2\x80\x83"
         "Asha Rao\xE2\x80\x83",
         Value("Asha Rao")},  // em spaces
        {"age", " 34\xC2\xA0", Value(34.0)},
        {"phone",
         "\xE2\x80\xAF"
         "98450 12345",
         Value("98450 12345")},
        {"address", "\xE3\x80\x80MG Road\xE2\x80\x8A", Value("MG Road")},
    };
    for (const auto& c : cases) setText(c.key, QString::fromUtf8(c.typed));
    form->save();
    settle();
    const RecordList patients = app().store().recordsOf("patients");
    ASSERT_EQ(patients.size(), 1u);
    const TableDef& table = app().definition().tableByKey("patients");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(patients.front()->values.get(c.key), c.stored);
        // The same bytes go through typedTextValue with the field's definition, so the test fails
        // if the form and the shared rules drift apart.
        EXPECT_EQ(c.stored, typedTextValue(*table.fieldByKey(c.key), c.typed));
    }
}

TEST_F(Form, CtrlEnterSavesToo) {
    openNewForm(Qt::Key_5);  // Doctors
    QTest::keyClicks(focus(), "Dr. Mehta");
    // Qt::Key_Enter is the key on the number pad; the main one is Qt::Key_Return.
    QTest::keyClick(focus(), Qt::Key_Enter, Qt::ControlModifier);
    settle();
    EXPECT_EQ(app().store().recordsOf("doctors").size(), 1u);
    EXPECT_EQ(find("recordForm"), nullptr);
}

TEST_F(Form, ChecksShowUnderTheEditorsAndStopTheSave) {
    // The three messages are compared only when saves is false, the stored numbers only when it is
    // true.
    struct Case {
        QString name, price, low;
        QString nameMessage, priceMessage, lowMessage;
        bool saves;
        double storedPrice, storedLow;
    };
    // Name and price are required, low is not, so an empty low gives no message. The number rules
    // show in the last two rows: "Rs 1,200" drops the currency and the grouping comma and gives
    // 1200, "12,5" takes its comma as the decimal point and gives 12.5, and brackets make
    // "(45.50)" negative.
    const Case cases[] = {
        {"", "", "", "Required", "Required", "", false, 0, 0},
        {"  ", "12", "", "Required", "", "", false, 0, 0},
        {"CBC", "abc", "", "", "Enter a number", "", false, 0, 0},
        {"CBC", "350", "x", "", "", "Enter a number", false, 0, 0},
        {"CBC", "Rs 1,200", "12,5", "", "", "", true, 1200, 12.5},
        {"CBC", "(45.50)", "", "", "", "", true, -45.5, 0},
    };
    openNewForm(Qt::Key_4);  // Test catalogue
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.price.toStdString());
        // The first five cases share the form opened above, since a refused save leaves it open.
        // The fifth one saves and closes it, so the sixth has to open a new one.
        if (!find("recordForm")) {
            auto* add = find<QPushButton>("newRecordButton");
            QTest::mouseClick(add, Qt::LeftButton);
            settle();
        }
        setText("name", c.name);
        setText("price", c.price);
        setText("low", c.low);
        // Counted anew for each case, because records saved by earlier cases stay in the store.
        const size_t before = app().store().recordsOf("tests").size();
        QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
        settle();
        if (!c.saves) {
            ASSERT_NE(find("recordForm"), nullptr) << "the form stays open";
            EXPECT_EQ(editor("name")->message(), c.nameMessage);
            EXPECT_EQ(editor("price")->message(), c.priceMessage);
            EXPECT_EQ(editor("low")->message(), c.lowMessage);
            EXPECT_EQ(app().store().recordsOf("tests").size(), before);
            continue;
        }
        EXPECT_EQ(find("recordForm"), nullptr);
        // A new record goes to the end of its table, so back() is the one just saved.
        const RecordPtr saved = app().store().recordsOf("tests").back();
        EXPECT_EQ(saved->values.get("price"), Value(c.storedPrice));
        // The sixth row leaves low empty, so its storedLow, a double, is not used and the integer
        // is expected instead.
        EXPECT_EQ(saved->values.get("low"), c.low.isEmpty() ? Value(0) : Value(c.storedLow))
            << "an empty number is the integer 0";
    }
}

TEST_F(Form, TheReferenceEditorOffersNoneWhenOptionalAndSaysWhatToAddFirst) {
    openNewForm(Qt::Key_2);  // Orders
    auto* doctor = editor<RefFieldEditor>("doctor");
    auto* patient = editor<RefFieldEditor>("patient");
    doctor->openPicker();
    EXPECT_EQ(entries(doctor), QStringList{"None"});
    doctor->picker()->hide();
    patient->openPicker();
    EXPECT_EQ(entries(patient), QStringList{}) << "a required reference has no None";
    patient->picker()->hide();
    // These hints are read from the label before any save; message() further down gives the result
    // of the check, which is empty for the optional doctor.
    EXPECT_EQ(doctor->findChild<QLabel*>("fieldMessage")->text(), "Add doctors first.");
    EXPECT_EQ(patient->findChild<QLabel*>("fieldMessage")->text(), "Add patients first.");
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(patient->message(), "Required");
    EXPECT_EQ(doctor->message(), "");
}

TEST_F(Form, ReferenceEntriesAreSortedByTitleAndNoneStoresNothing) {
    startLoaded();
    // Added in another order than the picker has to show them, so the list cannot pass by keeping
    // the order of the store.
    for (const char* name : {"zeta Clinic", "Alpha", "beta"}) {
        auto doctor = app().newRecord(app().definition().tableByKey("doctors"));
        app().saveRecord(*doctor, {{"name", Value(name)}});
    }
    auto order = app().newRecord(app().definition().tableByKey("orders"));
    // The first doctor saved is "zeta Clinic", which sorts last; the order therefore opens on the
    // bottom entry of the picker.
    order->values.set("doctor", Value(app().store().recordsOf("doctors").front()->id));
    ValueMap entered;
    auto* form = new RecordForm(root->context(), "Order", "Save",
                                app().definition().tableByKey("orders").fields, order->values,
                                [&](const ValueMap& values) { entered = values; });
    root->pushPage(form);
    settle();
    auto* doctor = editor<RefFieldEditor>("doctor");
    EXPECT_EQ(doctor->input()->property("text").toString(), "zeta Clinic");
    doctor->input()->setFocus();
    // Down on the closed field opens the picker instead of changing the choice.
    QTest::keyClick(doctor->input(), Qt::Key_Down);
    ASSERT_TRUE(doctor->picker()->isVisible());
    EXPECT_EQ(entries(doctor), (QStringList{"None", "Alpha", "beta", "zeta Clinic"}));
    // Row 0 is "None", then come Alpha, beta and zeta Clinic at row 3, so three steps up lead from
    // the chosen one to "None".
    EXPECT_EQ(doctor->picker()->list()->currentIndex().row(), 3) << "opens on the chosen one";
    // Home is not a choice: Up three times, then Enter on "None".
    for (int i = 0; i < 3; ++i) QTest::keyClick(focus(), Qt::Key_Up);
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_FALSE(doctor->picker()->isVisible());
    EXPECT_EQ(doctor->input()->property("text").toString(), "");
    auto* patient = editor<RefFieldEditor>("patient");
    EXPECT_EQ(patient->input()->property("text").toString(), "");
    // The required patient is still empty, so the save stops at the check and the callback that
    // would fill entered does not run.
    form->save();
    EXPECT_EQ(patient->message(), "Required");
    EXPECT_FALSE(entered.find("doctor")) << "nothing saved while a check fails";
}

TEST_F(Form, AGenderNeverChosenStaysEmptyAndCanBeEmptiedAgain) {
    openNewForm(Qt::Key_3);  // Patients
    auto* gender = editor("gender")->findChild<QComboBox*>("input");
    // Three choices and the empty entry in front of them, which is where an unset gender stands.
    ASSERT_EQ(gender->count(), 4);
    EXPECT_EQ(gender->currentIndex(), 0);
    EXPECT_EQ(gender->currentText(), "");
    EXPECT_EQ(editor("gender")->entered(), Value(""));
    gender->setFocus();
    QTest::keyClicks(gender, "M");
    EXPECT_EQ(editor("gender")->entered(), Value("Male"));
    // Home goes to the first entry, the empty one, and so takes the choice back.
    QTest::keyClick(gender, Qt::Key_Home);
    EXPECT_EQ(editor("gender")->entered(), Value(""));
}

TEST_F(Form, EscapeOnAChangedFormAsksFirst) {
    openNewForm(Qt::Key_5);  // Doctors
    QTest::keyClick(focus(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(find("recordForm"), nullptr) << "an untouched form closes at once";

    // Closing the form led back to the doctors list, so its add button is enough to open the next
    // one.
    QTest::keyClick(find<QPushButton>("newRecordButton"), Qt::Key_Space);
    settle();
    QTest::keyClicks(focus(), "Dr. Rao");
    QTest::keyClick(focus(), Qt::Key_Escape);
    settle();
    // The key press returns while the question is still open, which lets the test answer it. A
    // question that blocked until its answer would hang here.
    auto* question = find<QMessageBox>("discardQuestion");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->isVisible());
    QTest::mouseClick(question->findChild<QPushButton*>("keepEditingButton"), Qt::LeftButton);
    settle();
    ASSERT_NE(find("recordForm"), nullptr) << "keep editing leaves the form open";
    EXPECT_EQ(editor("name")->findChild<QLineEdit*>("input")->text(), "Dr. Rao");

    // Closing by call asks just as Escape does, because the text kept by the first answer still
    // counts as a change.
    find<RecordForm>("recordForm")->requestClose();
    settle();
    // Looked up again, since the pointer from before belongs to the question already answered.
    question = find<QMessageBox>("discardQuestion");
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton*>("discardButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(find("recordForm"), nullptr);
    EXPECT_EQ(app().store().recordsOf("doctors").size(), 0u) << "nothing was saved";
}

TEST_F(Form, AnErrorOfTheSaveOperationKeepsTheFormOpenWithItsSentence) {
    startLoaded();
    // The count goes into the message, so the first failure reads "Attempt 1" and the second
    // "Attempt 2" and a notice left over from the first save can be told apart.
    int attempts = 0;
    auto* form = new RecordForm(
        root->context(), "Test", "Save", app().definition().tableByKey("doctors").fields, {},
        [&](const ValueMap&) { throw UserError("Attempt " + std::to_string(++attempts)); });
    root->pushPage(form);
    settle();
    setText("name", "Dr. Mehta");
    // The error thrown by the callback is caught inside the form; otherwise it would leave save()
    // and end the test.
    form->save();
    form->save();
    auto* notice = find<QLabel>("errorNoticeText");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Attempt 2") << "a second failure replaces the message";
    EXPECT_NE(find("recordForm"), nullptr);
}

TEST_F(Form, EditorsTakeTwoColumnsFrom820AndTheFullLineBelow) {
    // Window width, width of an ordinary editor, width of the multi-line one. From 820 up,
    // ordinary editors are 360 wide and the multi-line one 736, which is two of them and 16
    // between. Below that both take the window less 40: 819 gives 779 and 600 gives 560.
    const std::tuple<int, int, int> cases[] = {
        {1280, 360, 736}, {820, 360, 736}, {819, 779, 779}, {600, 560, 560}};
    openNewForm(Qt::Key_2);  // Orders
    for (const auto& [width, ordinary, multiline] : cases) {
        SCOPED_TRACE(width);
        resizeWindow(width);
        EXPECT_EQ(editor("patient")->width(), ordinary);
        EXPECT_EQ(editor("remarks")->width(), multiline);
    }
}

TEST_F(Form, ANewOrderOpensWithTodayAndSavesItAsYearMonthDay) {
    // Set before the form opens, because the new order takes its date at that moment.
    clock.setToday(Date{2025, 3, 7});
    openNewForm(Qt::Key_2);  // Orders
    EXPECT_EQ(editor("date")->findChild<QLineEdit*>("input")->text(), "07 Mar 2025");
    // The box shows the date for reading, while the value handed on for saving is year-month-day
    // text.
    EXPECT_EQ(editor("date")->entered(), Value("2025-03-07"));
}

TEST_F(Form, TheDatePickerOpensFromTheKeyboardAndStoresTheChosenDay) {
    clock.setToday(Date{2025, 3, 7});
    openNewForm(Qt::Key_2);  // Orders
    auto* box = editor("date")->findChild<QLineEdit*>("input");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    auto* calendar = find<QCalendarWidget>("calendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 7)) << "opens on the field's date";
    EXPECT_EQ(calendar->minimumDate(), QDate(1950, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    // The keys go to the day grid inside the calendar, which is the widget that handles them.
    // Right moves from the 7th to the 8th, and Return takes that day and closes the picker.
    QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Right);
    QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Return);
    settle();
    EXPECT_EQ(find("datePicker"), nullptr);
    EXPECT_EQ(box->text(), "08 Mar 2025");
    EXPECT_EQ(editor("date")->entered(), Value("2025-03-08"));
}

}  // namespace
}  // namespace medora::ui::testing
