// A lab day on the record screens: find an order from the keyboard, open it, enter results,
// take a payment, print the lab report, delete with confirmation; the list's search, filter and
// empty states; import and export from the list.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/record_rows.h"
#include "lab/order_figures.h"
#include "store/record.h"
#include "support/pdf_reading.h"
#include "ui/common/message_bar.h"
#include "ui/form/choice_editors.h"
#include "ui/form/record_form.h"
#include "ui/form/ref_picker.h"
#include "ui/records/record_detail_screen.h"
#include "ui/records/record_list_screen.h"
#include "ui/records/record_rows_view.h"
#include "ui/records/status_chip.h"
#include "ui/reports/report_screens.h"
#include "ui_fixture.h"
#include "zip_builder.h"

namespace medora::ui::testing {
namespace {

// Runs a lab's daily work through the real window and then checks what the store, the screen and
// the fake printer and dialogs hold. SetUp loads the sample data, openTable brings up a list by
// its shortcut, and the helpers find buttons, fields and messages by object name. Steps that queue
// work are followed by settle(), because list rows, pages and messages are only up to date once
// that work has run. Pages come and go during a test, so the helpers look widgets up again at each
// call and keep no pointers.
class RecordScreens : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
        app().loadSampleData();
        settle();
    }
    // Presses Ctrl with the destination's digit. Qt numbers the digit keys in sequence, so Key_0 +
    // 2 is Key_2; the sum holds for 0 to 9 only. The result is null when the page now showing is
    // not a record list.
    RecordListScreen* openTable(int destination) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_0 + destination), Qt::ControlModifier);
        settle();
        return dynamic_cast<RecordListScreen*>(root->shell()->page());
    }
    // A failed ASSERT here leaves only this helper: the test is marked as failed but goes on with
    // its next line.
    void click(const QString& name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Null when no detail page is open. Tests use that as proof that a page has gone, so ask again
    // after each step that may close one.
    RecordDetailScreen* detail() const { return find<RecordDetailScreen>("recordDetailScreen"); }
    // A tile that is not on the page reads as an empty string.
    QString tile(const char* name) const {
        QWidget* t = find(name);
        return t ? t->findChild<QLabel*>("tileValue")->text() : QString();
    }
    // A bar that exists but is hidden counts as no message, so an old text in it is not reported.
    QString message() const {
        auto* bar = find<MessageBar>("messageBar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Types `values` by field key into the open form.
    void fillForm(const std::map<std::string, QString>& values) {
        // Fields whose key is not in `values` are left as the form offered them, and a key that
        // matches no field is passed over.
        auto* form = find<RecordForm>("recordForm");
        ASSERT_NE(form, nullptr);
        for (FieldEditor* editor : form->editors())
            if (auto it = values.find(editor->field().key); it != values.end()) {
                auto* box = editor->findChild<QLineEdit*>("input");
                // keyClicks adds to what is already there, so a value the form came with has to go
                // first.
                box->clear();
                QTest::keyClicks(box, it->second);
            }
    }
    // Answers the open form: `values` by field key, then Save.
    void answerForm(const std::map<std::string, QString>& values) {
        // With an empty map nothing is typed and the form is saved as offered. The payment step
        // relies on this to accept the proposed amount.
        fillForm(values);
        auto* form = find<RecordForm>("recordForm");
        ASSERT_NE(form, nullptr);
        form->save();
        settle();
    }
    // The mark shown beside a field of the open form as it was typed, or empty.
    QString markOf(const std::string& key) const {
        // The field itself must be in the form, since its widget is used without a check. Only the
        // chip inside it may be missing.
        auto* chip = find<QWidget>(QString::fromStdString("field_" + key))
                         ->findChild<StatusChip*>("fieldMark");
        return chip ? chip->label() : QString();
    }
};

// Follows one order through its whole life, each step building on the state the one before left:
// search, results, payment, print, delivery, and back to the list.
TEST_F(RecordScreens, AnOrderFoundFromTheKeyboardIsReportedPaidAndPrinted) {
    RecordListScreen* orders = openTable(2);
    ASSERT_NE(orders, nullptr);
    // The loop does not stop at a match, so this ends as the last pending order that has at least
    // one item.
    RecordPtr order;
    for (const RecordPtr& r : app().store().recordsOf("orders"))
        if (isPendingStatus(textOf(*r, "status")) && !orderItems(app().store(), *r).empty())
            order = r;
    ASSERT_NE(order, nullptr);
    // The chosen order may already be paid in the sample data. Setting the paid amount to 0 on a
    // copy and putting it back makes sure that the payment step has something to collect.
    auto unpaid = editableCopy(*order);
    unpaid->values.set("paid", Value(0));
    app().putRecords({unpaid});
    settle();
    const std::string number = textOf(*order, "number");
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focus(), find("searchBox"));
    QTest::keyClicks(focus(), QString::fromStdString(number));
    settle();
    // One row only, so that Down and Return below can open no other order.
    ASSERT_EQ(orders->model()->rowCount(), 1);
    QTest::keyClick(focus(), Qt::Key_Down);
    EXPECT_EQ(focus(), orders->view());
    QTest::keyClick(focus(), Qt::Key_Return);
    settle();
    ASSERT_NE(detail(), nullptr);
    EXPECT_TRUE(find<QLabel>("detailTitle")->text().contains(QString::fromStdString(number)));

    // Results as typed: one above the range, one below, the rest in range.
    click("action_Enter results");
    std::map<std::string, QString> results;
    std::vector<std::string> expectedBadges;
    for (const RecordPtr& item : orderItems(app().store(), *order)) {
        RecordPtr test = itemTest(app().store(), *item);
        // Both limits must be set: the values typed below are worked out from them.
        const bool ranged = !textOf(*test, "high").empty() && !textOf(*test, "low").empty();
        QString value = "Non-reactive";
        std::string badge;
        // The list of badges is empty for the first item only. With a range of 12 to 16, a first
        // item gets 32 and "High", and a later one gets 6 and "Low". Items without a range get
        // "Non-reactive" and no badge; if the first is one of these, no item is given a high
        // value.
        if (ranged && expectedBadges.empty()) {
            value = QString::number(numberOf(*test, "high") * 2), badge = "High";
        } else if (ranged) {
            value = QString::number(numberOf(*test, "low") / 2), badge = "Low";
        }
        // Pushed for items without a badge too, so that position n here stays in step with item n
        // of the order and with row n of the list checked later.
        expectedBadges.push_back(badge);
        // In the results form each field's key is the id of the order item, which is how fillForm
        // and markOf find it.
        results[item->id] = value;
    }
    fillForm(results);
    // The flags show while typing, before anything is saved.
    size_t index = 0;
    for (const RecordPtr& item : orderItems(app().store(), *order))
        EXPECT_EQ(markOf(item->id), QString::fromStdString(expectedBadges[index++]))
            << results[item->id].toStdString();
    // `order` is the record as it was read at the start and does not follow the store, so the
    // current one is fetched by id for each comparison.
    EXPECT_EQ(textOf(*app().store().getRecord("orders", order->id), "status"),
              textOf(*order, "status"));
    find<RecordForm>("recordForm")->save();
    settle();
    // A form that has gone is the sign that the save was accepted.
    EXPECT_EQ(find("recordForm"), nullptr);
    auto* items = find<QListView>("rows_items");
    ASSERT_NE(items, nullptr);
    // Must stop the test on a mismatch, because the loop below uses the row number as an index
    // into expectedBadges.
    ASSERT_EQ(size_t(items->model()->rowCount()), expectedBadges.size());
    for (int row = 0; row < items->model()->rowCount(); ++row)
        EXPECT_EQ(items->model()->index(row, 0).data(RecordListModel::kBadgeLabelRole).toString(),
                  QString::fromStdString(expectedBadges[size_t(row)]));
    // The stored status and the word on the chip differ: kStatusReported is shown as "Ready".
    EXPECT_EQ(textOf(*app().store().getRecord("orders", order->id), "status"), kStatusReported);
    EXPECT_EQ(find<StatusChip>("detailBadge")->label(), "Ready");

    // The payment is offered at what is due; afterwards nothing is due and the button goes.
    EXPECT_NE(tile("stat_Due"), "Rs 0");
    click("action_Receive payment");
    answerForm({});
    EXPECT_EQ(tile("stat_Due"), "Rs 0");
    EXPECT_EQ(find("action_Receive payment"), nullptr);

    click("document_Lab report");
    QWidget* preview = find("printPreview");
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->findChild<QPushButton*>("printButton"), Qt::LeftButton);
    settle();
    // The print button of the preview hands over exactly one job. Its PDF is then read back as
    // text to see that it names this order's patient.
    ASSERT_EQ(systemPrinter->jobs.size(), 1u);
    const std::string patient =
        app().recordTitle(app().store().getRecord("patients", textOf(*order, "patient")).get());
    EXPECT_NE(medora::testing::PdfFile(systemPrinter->jobs[0].pdf).text().find(patient),
              std::string::npos);

    click("action_Mark delivered");
    EXPECT_EQ(find<StatusChip>("detailBadge")->label(), "Delivered");
    // The preview is a window of its own, so popping the detail page is not what closes it.
    preview->close();
    root->popPage(detail());
    settle();
    // Compares pointers: the list below the detail page must be the same object as before, with
    // its search still typed in.
    EXPECT_EQ(root->shell()->page(), orders);
    EXPECT_EQ(find<QLineEdit>("searchBox")->text(), QString::fromStdString(number));
}

// Covers the three ways a delete can go: cancelled, confirmed but refused, and carried out
// elsewhere while pages of the record are open.
TEST_F(RecordScreens, DeleteAsksFirstRefusesWhatIsInUseAndTheChildPageSaysDeleted) {
    RecordListScreen* patients = openTable(3);
    ASSERT_NE(patients, nullptr);
    // A patient with orders is refused with the controller's sentence; nothing goes.
    RecordPtr order = app().store().recordsOf("orders").toVector().front();
    // Taking the patient from an existing order guarantees that it is in use. rowOf gives a
    // negative number for an id that is not in the list.
    const int row = patients->model()->rowOf(textOf(*order, "patient"));
    ASSERT_GE(row, 0);
    patients->openRow(row);
    settle();
    const size_t before = app().store().countOf("patients");
    QTest::keyClick(detail(), Qt::Key_Delete);
    settle();
    QMessageBox* question = detail()->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Delete this patient?");
    question->findChild<QPushButton*>("cancelDeleteButton")->click();
    settle();
    EXPECT_EQ(app().store().countOf("patients"), before);
    // Asks the same question as the Delete key did, this time to confirm it.
    detail()->askDelete();
    settle();
    ASSERT_NE(detail()->deleteQuestion(), nullptr);
    detail()->deleteQuestion()->findChild<QPushButton*>("confirmDeleteButton")->click();
    settle();
    // The count is unchanged even after a confirmed delete, because the order still refers to this
    // patient.
    EXPECT_EQ(app().store().countOf("patients"), before);
    EXPECT_TRUE(message().startsWith("This record is used by")) << message().toStdString();
    EXPECT_NE(detail(), nullptr);

    // A test's page, opened from its order's, says "Deleted" once the order (its parent) goes.
    detail()->close();
    settle();
    EXPECT_EQ(detail(), nullptr);
    openRecordDetail(root->context(), *order);
    settle();
    auto* itemRows = find<QListView>("rows_items");
    ASSERT_NE(itemRows, nullptr);
    // Sends the list's own signal for a chosen row, which opens the page of the order's first test
    // on top of the order's page.
    emit itemRows->activated(itemRows->model()->index(0, 0));
    settle();
    EXPECT_EQ(find("deletedPanel"), nullptr);
    // Deletes through the controller, so no question is asked and the open pages learn of it only
    // from the store's change.
    app().deleteRecord(*app().store().getRecord("orders", order->id));
    settle();
    // Both pages say so; the test's is the one on top.
    const auto panels = window->findChildren<QWidget*>("deletedPanel");
    EXPECT_EQ(panels.size(), 2);
    // The order of the panels found says nothing about which page is on top, so it is enough that
    // one of them is visible.
    EXPECT_TRUE(
        std::any_of(panels.begin(), panels.end(), [](QWidget* w) { return w->isVisible(); }));
}

// The expected counts come straight from the store, so the list's search and filter are checked
// against a separate calculation.
TEST_F(RecordScreens, SearchAndFilterTogetherAndTheEmptyStates) {
    RecordListScreen* orders = openTable(2);
    auto* filter = find<QComboBox>("filterBox");
    auto* search = find<QLineEdit>("searchBox");
    // Newest first.
    EXPECT_EQ(orders->model()->recordAt(0)->id,
              app().store().recordsOf("orders").toVector().back()->id);
    // `keeps` is a plain function pointer, so the lambdas below cannot capture anything; what they
    // need comes in as arguments.
    struct Case {
        QString search;
        const char* status;
        bool (*keeps)(const Record&, const AppController&);
    };
    // Searching for "rs" keeps every order, as each shows an amount of money. In the third case
    // the filter alone therefore decides the count, while both are in use.
    const Case cases[] = {
        {"rs", "", [](const Record&, const AppController&) { return true; }},  // money shows Rs
        {"", kStatusDelivered,
         [](const Record& r, const AppController&) {
             return textOf(r, "status") == kStatusDelivered;
         }},
        {"rs", kStatusReported,
         [](const Record& r, const AppController&) {
             return textOf(r, "status") == kStatusReported;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString() + " / " + c.status);
        search->setText(c.search);
        filter->setCurrentIndex(filter->findData(QString(c.status)));
        settle();
        size_t expected = 0;
        // A bool adds 0 or 1, so this counts the orders the case should keep.
        for (const RecordPtr& r : app().store().recordsOf("orders")) expected += c.keeps(*r, app());
        EXPECT_EQ(size_t(orders->model()->rowCount()), expected);
    }
    search->setText("no such thing at all");
    settle();
    EXPECT_TRUE(shown("emptyPanel"));
    EXPECT_EQ(find("emptyPanel")->findChildren<QLabel*>().at(1)->text(), "No matches");

    // A table with no record at all says so, and keeps saying it under a search.
    openTable(5);
    auto* doctors = find<RecordListScreen>("tablePage_doctors");
    // The ids are gathered first, so that nothing is removed from the table while it is being
    // walked.
    std::vector<std::string> ids;
    for (const RecordPtr& r : app().store().recordsOf("doctors")) ids.push_back(r->id);
    app().change([&](RecordStore& store) { store.removeRecords("doctors", ids); });
    settle();
    // "No matches" is for tables that have records. An empty table says "No doctors yet" with or
    // without a search.
    for (const char* typed : {"", "x"}) {
        find<QLineEdit>("searchBox")->setText(typed);
        settle();
        // Looked up inside the doctors page, because the search above left the orders page with an
        // empty panel of its own.
        QWidget* empty = doctors->findChild<QWidget*>("emptyPanel");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->findChildren<QLabel*>().at(1)->text(), "No doctors yet") << typed;
    }
}

TEST_F(RecordScreens, ImportFromTheListReportsTheCountOrTheReasonAndExportSavesTheTable) {
    openTable(5);  // doctors
    const size_t before = app().store().countOf("doctors");
    // The fake dialog hands over this name and these bytes as if the user had chosen the file. The
    // second doctor has no phone and must still be counted.
    dialogs->nextOpenName = "doctors.csv";
    dialogs->nextOpenBytes = "Name,Phone\nDr. Imran Siddiqui,0300 1234567\nDr. Leila Haddad,\n";
    find<RecordListScreen>("tablePage_doctors")->importFile();
    settle();
    EXPECT_EQ(app().store().countOf("doctors"), before + 2);
    EXPECT_EQ(message(), "Imported 2 doctors.");

    dialogs->nextOpenName = "old.xls";
    // The length is given so that the string holds exactly these four bytes.
    dialogs->nextOpenBytes = std::string("\xD0\xCF\x11\xE0", 4);
    find<RecordListScreen>("tablePage_doctors")->importFile();
    settle();
    // Still the two from the first import: a refused file adds nothing.
    EXPECT_EQ(app().store().countOf("doctors"), before + 2);
    EXPECT_FALSE(message().startsWith("Imported")) << message().toStdString();

    // There is no settle() before the checks, so the export has to be finished when the call
    // returns. It must include a doctor imported above.
    find<RecordListScreen>("tablePage_doctors")->exportCsv();
    EXPECT_EQ(dialogs->savedName, "doctors.csv");
    EXPECT_NE(dialogs->savedBytes.find("Dr. Leila Haddad"), std::string::npos);
}

// Choosing by number must store that very patient's id in the order, not just a patient of the
// same name.
TEST_F(RecordScreens, ThePickerFindsOneOfSeveralNamesakesByNumberFromTheKeyboard) {
    // Four patients of one name; only their numbers, ages and phones tell them apart.
    std::vector<RecordPtr> namesakes;
    // The ages run from 30 to 33 and the phones from 0300 555000 to 0300 555003.
    for (int i = 0; i < 4; ++i)
        namesakes.push_back(
            app().saveRecord(*app().newRecord(app().definition().tableByKey("patients")),
                             {{"name", Value("Ahmed Achieng")},
                              {"age", Value(30 + i)},
                              {"phone", Value("0300 55500" + std::to_string(i))}}));
    settle();
    // Index 2 is aged 32 with a phone ending in 555002. It is neither the first nor the last, so a
    // picker that simply took an end of the list would fail.
    const RecordPtr wanted = namesakes[2];
    const QString number = QString::fromStdString(textOf(*wanted, "number"));
    openTable(2);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    settle();
    auto* form = find<RecordForm>("recordForm");
    ASSERT_NE(form, nullptr);
    auto* patient = find<RefFieldEditor>("field_patient");
    ASSERT_EQ(focus(), patient->input()) << "the first field has the focus";
    // The first key opens the list and starts the search; the rest go to its search line.
    QTest::keyClick(focus(), number.at(0).toLatin1());
    ASSERT_TRUE(patient->picker()->isVisible());
    EXPECT_LE(patient->picker()->height(), RefPickerPopup::kMaxHeight);
    EXPECT_EQ(focus(), patient->picker()->searchBox());
    QTest::keyClicks(focus(), number.mid(1));
    // The same model pointer is read again after the popup has closed and reopened, so the picker
    // has to keep its model between uses.
    const RefEntryModel* entries = patient->picker()->model();
    ASSERT_EQ(entries->rowCount(), 1);
    EXPECT_EQ(entries->index(0, 0).data().toString(), "Ahmed Achieng");
    const QString detail = entries->index(0, 0).data(RefEntryModel::kDetailRole).toString();
    EXPECT_TRUE(detail.contains(number) && detail.contains("32") && detail.contains("555002"))
        << detail.toStdString();
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_FALSE(patient->picker()->isVisible());
    EXPECT_EQ(focus(), patient->input());
    EXPECT_EQ(patient->input()->property("text").toString(), "Ahmed Achieng");

    // Esc leaves the choice as it was; the search by name lists all four, told apart.
    QTest::keyClick(focus(), Qt::Key_A);
    QTest::keyClicks(focus(), "hmed ach");
    EXPECT_EQ(entries->rowCount(), 4);
    QStringList details;
    for (int row = 0; row < 4; ++row)
        details << entries->index(row, 0).data(RefEntryModel::kDetailRole).toString();
    // Four left after dropping duplicates means that no two namesakes show the same detail line.
    details.removeDuplicates();
    EXPECT_EQ(details.size(), 4);
    // Closes the popup and not the form. That the first choice survived is shown by the saved
    // order's patient at the end.
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(patient->picker()->isVisible());

    QTest::keyClick(focus(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(find("recordForm"), nullptr);
    // New records are added at the end of the table, so the last order is the one just saved.
    const RecordPtr saved = app().store().recordsOf("orders").toVector().back();
    EXPECT_EQ(textOf(*saved, "patient"), wanted->id);
}

// Each case starts from a freshly opened page and is cleared away afterwards, so none depends on
// the one before.
TEST_F(RecordScreens, EveryShortcutOfTheDayDoesWhatF1Says) {
    RecordListScreen* orders = openTable(2);
    ASSERT_NE(orders, nullptr);
    const RecordPtr order = orders->model()->recordAt(0);
    // Where each key is pressed, and what must be true afterwards.
    enum class On { List, Detail, Report };
    struct Case {
        const char* name;
        On on;
        QKeyCombination keys;
        std::function<bool()> done;
    };
    // The title must also be visible: a form that exists but is hidden does not count as opened.
    const auto formTitled = [this](const char* title) {
        auto* heading = find<QLabel>("formTitle");
        return heading && heading->isVisible() && heading->text() == title;
    };
    // Each `done` runs after its key press and looks its widgets up then, since most of them do
    // not exist when this table is built.
    const Case cases[] = {
        {"Ctrl+F", On::List, Qt::CTRL | Qt::Key_F, [&] { return focus() == find("searchBox"); }},
        {"Ctrl+N", On::List, Qt::CTRL | Qt::Key_N, [&] { return formTitled("New order"); }},
        {"Ctrl+E", On::Detail, Qt::CTRL | Qt::Key_E, [&] { return formTitled("Edit order"); }},
        {"Delete", On::Detail, QKeyCombination(Qt::Key_Delete),
         [&] { return detail() && detail()->deleteQuestion() != nullptr; }},
        {"Ctrl+P", On::Detail, Qt::CTRL | Qt::Key_P,
         [&] { return find("printPreview") != nullptr; }},
        {"Esc", On::Detail, QKeyCombination(Qt::Key_Escape),
         [&] {
             auto* list = dynamic_cast<RecordListScreen*>(root->shell()->page());
             return detail() == nullptr && list && list->tableKey() == "orders";
         }},
        {"Ctrl+P", On::Report, Qt::CTRL | Qt::Key_P,
         [&] { return find("printPreview") != nullptr; }},
        {"Esc", On::Report, QKeyCombination(Qt::Key_Escape),
         [&] { return find("reportScreen") == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(int(c.on)));
        QWidget* target = nullptr;
        if (c.on == On::List) {
            target = openTable(2);
        } else if (c.on == On::Detail) {
            openRecordDetail(root->context(), *order);
            settle();
            target = detail();
        } else {
            // The reports page has the number of tables as its index, so this still finds it when
            // a table is added.
            root->shell()->select(int(app().definition().tables.size()));
            settle();
            find<ReportsScreen>("reportsPage")->openReport(0);
            settle();
            target = find("reportScreen");
        }
        ASSERT_NE(target, nullptr);
        // The preview of a case before is a window of its own: come back to this one.
        window->activateWindow();
        settle();
        // The key is then sent to whichever widget holds the focus, as it would be for a person at
        // the keyboard.
        target->setFocus();
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), c.keys.key(), c.keys.keyboardModifiers());
        settle();
        EXPECT_TRUE(c.done());
        // Back to the list for the next case.
        for (const char* name : {"printPreview", "shortcutsDialog"})
            if (QWidget* w = find(name)) w->close();
        // An open question is cancelled and not confirmed, since the later cases need this order
        // to stay in the store.
        if (auto* box = detail() ? detail()->deleteQuestion() : nullptr)
            box->findChild<QPushButton*>("cancelDeleteButton")->click();
        settle();
        // The form is popped without saving, and before the detail pages because it lies on top of
        // them.
        if (auto* form = find<RecordForm>("recordForm")) root->popPage(form);
        while (auto* d = detail()) root->popPage(d), settle();
        if (QWidget* report = find("reportScreen")) root->popPage(report);
        settle();
    }

    // Return presses the focused button; F1 lists every key tried above.
    window->activateWindow();
    openRecordDetail(root->context(), *order);
    settle();
    auto* enterResults = find<QPushButton>("action_Enter results");
    ASSERT_NE(enterResults, nullptr);
    // Return acts on the focused button, so the focus has to be set before the key is pressed.
    enterResults->setFocus();
    QTest::keyClick(enterResults, Qt::Key_Return);
    settle();
    EXPECT_TRUE(formTitled("Enter results"));
    // Pressed with the results form still open, so the help has to come up from there as well.
    QTest::keyClick(window.get(), Qt::Key_F1);
    settle();
    auto* help = find<QMessageBox>("shortcutsDialog");
    ASSERT_NE(help, nullptr);
    for (const char* key : {"Ctrl+F", "Ctrl+N", "Enter", "Ctrl+E", "Delete", "Ctrl+P", "Esc", "F1"})
        EXPECT_TRUE(help->text().contains(key)) << key;
}

// The good workbook goes first, so the failures that follow can be checked against a known count
// and an earlier success message.
TEST_F(RecordScreens, AnXlsxImportReportsTheCountAndAFailedOneTheReasonChangingNothing) {
    openTable(5);  // doctors
    auto* doctors = find<RecordListScreen>("tablePage_doctors");
    const size_t before = app().store().countOf("doctors");
    using medora::testing::inlineCell;
    medora::testing::WorkbookParts book;
    // One string for each row. The last row has no phone cell at all, unlike an empty one, and
    // must still be imported.
    book.sheet = medora::testing::sheetXml(
        {inlineCell("A1", "Name") + inlineCell("B1", "Phone"),
         inlineCell("A2", "Dr. Imran Siddiqui") + inlineCell("B2", "0300 1234567"),
         inlineCell("A3", "Dr. Leila Haddad")});
    dialogs->nextOpenName = "Doctors.xlsx";
    dialogs->nextOpenBytes = medora::testing::buildWorkbook(book);
    doctors->importFile();
    settle();
    EXPECT_EQ(message(), "Imported 2 doctors.");
    EXPECT_EQ(app().store().countOf("doctors"), before + 2);

    // A workbook with a heading and no rows, and one whose archive is cut short.
    book.sheet = medora::testing::sheetXml({inlineCell("A1", "Name")});
    const std::string full = medora::testing::buildWorkbook(book);
    // An empty reason leaves the wording open: some message must appear, but its text is not
    // compared. A zip archive keeps its directory at the end, so the first half alone cannot be
    // opened normally.
    const struct {
        std::string bytes;
        QString reason;
    } failures[] = {
        {full, "The file needs a header row and at least one data row."},
        {full.substr(0, full.size() / 2), ""},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.reason.toStdString());
        dialogs->nextOpenName = "Doctors.xlsx";
        dialogs->nextOpenBytes = f.bytes;
        doctors->importFile();
        settle();
        EXPECT_EQ(app().store().countOf("doctors"), before + 2);
        // The bar may still hold "Imported 2 doctors." from above, so a text being there is not
        // enough; it must also no longer report a success.
        EXPECT_FALSE(message().isEmpty());
        EXPECT_FALSE(message().startsWith("Imported")) << message().toStdString();
        if (!f.reason.isEmpty()) {
            EXPECT_EQ(message(), f.reason);
        }
    }
}

// The list narrows its rows as the user types, and this compares it after every change with a full
// search made from scratch.
TEST_F(RecordScreens, ASearchTypedTakenBackAndTypedOnMatchesTheEngineAtEveryKey) {
    RecordListScreen* orders = openTable(2);
    auto* search = find<QLineEdit>("searchBox");
    search->setFocus();
    const TableDef& table = app().definition().tableByKey("orders");
    // Compares the ids row by row, so the order counts as well as the matches. The search text is
    // read from the box at each call and therefore always fits what was typed.
    const auto check = [&] {
        const auto expected =
            listRecords(app().definition(), app().store(), table, search->text().toStdString(), "");
        ASSERT_EQ(size_t(orders->model()->rowCount()), expected.size())
            << search->text().toStdString();
        for (size_t row = 0; row < expected.size(); ++row)
            EXPECT_EQ(orders->model()->recordAt(int(row))->id, expected[row]->id);
    };
    // Each longer search looks only through the rows of the one before; keys taken back find
    // the earlier rows again; a record saved in between is found by the next key.
    const RecordPtr patient = app().store().recordsOf("patients").front();
    const std::string name = app().recordTitle(patient.get());
    // Three letters in lower case, so the search also has to ignore case.
    const QString first = QString::fromStdString(name.substr(0, 3)).toLower();
    for (QChar c : first) {
        QTest::keyClick(search, c.toLatin1());
        settle();
        check();
    }
    // From three letters back to two: rows dropped by the third letter have to return.
    QTest::keyClick(search, Qt::Key_Backspace);
    settle();
    check();
    // Saved while two letters stand in the box. The open list must show the new order at once, and
    // the third letter typed next must narrow a set that includes it.
    app().saveRecord(*app().newRecord(table), {{"patient", Value(patient->id)}});
    settle();
    check();
    QTest::keyClick(search, first.back().toLatin1());
    settle();
    check();
    // One letter past the start of the name; the comparison holds even if nothing is left.
    QTest::keyClick(search, 'q');
    settle();
    check();

    // The texts prepared while the list is shown follow changes elsewhere, also one that comes
    // while texts for the store before it are still being made: a patient renamed twice is
    // found in the orders by the last name only.
    search->clear();
    settle();
    // There is no settle() between the two saves, so the second arrives while work for the first
    // may still be waiting.
    app().saveRecord(*patient, {{"name", Value("Yolanda Xu")}});
    // Read from the store again, because `patient` is still the record from before the first new
    // name.
    app().saveRecord(*app().store().getRecord("patients", patient->id),
                     {{"name", Value("Zuleika Quarshie")}});
    settle();
    for (const char* typed : {"zuleika", "yolanda", name.c_str()}) {
        search->setText(QString::fromUtf8(typed));
        settle();
        check();
    }
    search->setText("zuleika");
    settle();
    // check() would also pass if both sides were empty. The order saved above belongs to this
    // patient, so at least one row must be found.
    EXPECT_GT(orders->model()->rowCount(), 0);
}

}  // namespace
}  // namespace medora::ui::testing
