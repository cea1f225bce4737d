// Pages live across changes: a list keeps the user's place while records change underneath,
// and a record action answered later, or an edit saved later, builds on the record as it is by
// then.

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/record_rows.h"
#include "lab/order_figures.h"
#include "lab/store_generator.h"
#include "store/record.h"
#include "ui/form/record_form.h"
#include "ui/records/record_actions.h"
#include "ui/records/record_detail_screen.h"
#include "ui/records/record_list_screen.h"
#include "ui/records/record_row_delegate.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

// Each test opens a page or a form, changes the store underneath it, and lets settle() bring the
// widgets up to date. A lookup by object name must then return the same pointer as before, which
// shows that the page was updated in place and not replaced. Changes go in as edited copies
// through putRecords, or as deletions, and the outcome is read from the store or the list's model
// afterwards rather than from a record fetched earlier.
class PagePattern : public UiTest {
protected:
    // select() takes a position counted from 0, and the orders stand at 1.
    RecordListScreen* openOrders() {
        root->shell()->select(1);
        settle();
        return find<RecordListScreen>("tablePage_orders");
    }
    // An invalid index, such as indexAt gives for a point with no row under it, yields an empty
    // string.
    std::string idAt(const QModelIndex& index) const {
        return index.data(RecordListModel::kIdRole).toString().toStdString();
    }
    // A copy of `order` as a new order, as another device would send one.
    RecordPtr newOrderLike(const Record& order, const char* number) {
        auto fresh = editableCopy(order);
        // Without an id of its own the copy would replace the original in putRecords instead of
        // being added beside it.
        fresh->id = app().store().newRecordId();
        fresh->values.set("number", Value(std::string(number)));
        return fresh;
    }
};

TEST_F(PagePattern, AListKeepsSearchFilterScrollSelectionAndFocusWhileRecordsChange) {
    startLoaded();
    app().change([](RecordStore& store) { generateLabStore(store, 240, 7); });
    // The low window keeps the filtered rows from fitting, so there is something to scroll.
    resizeWindow(1280, 560);
    RecordListScreen* page = openOrders();
    ASSERT_NE(page, nullptr);
    auto* search = find<QLineEdit>("searchBox");
    auto* filter = find<QComboBox>("filterBox");
    QListView* view = page->view();
    RecordListModel* model = page->model();

    // Chosen by the status stored as the entry's data, so the test does not depend on the entry's
    // position or wording.
    filter->setCurrentIndex(filter->findData(QString(kStatusDelivered)));
    QTest::keyClicks(search, "rs");
    settle();
    ASSERT_GT(model->rowCount(), 20) << "enough rows to scroll";
    view->setFocus();
    view->setCurrentIndex(model->index(9));
    // Set after the current row, because making a row current can scroll the view to it. The 11
    // beyond five whole rows leave the top row partly cut, so a list that restored only the row
    // and not the exact offset would be noticed.
    view->verticalScrollBar()->setValue(5 * RecordRowDelegate::kRowHeight + 11);
    settle();
    const std::string topId = idAt(view->indexAt({2, 2}));
    // Measured in the viewport, so the value is negative when the row's upper edge is scrolled out
    // of sight.
    const int topY = view->visualRect(view->indexAt({2, 2})).top();
    const std::string selectedId = idAt(view->currentIndex());
    // Row 2 lies above both the first visible row and the selected row 9, so deleting it moves the
    // positions of both.
    const std::string aboveId = idAt(model->index(2));
    const int rows = model->rowCount();
    const QString summaryBefore =
        view->currentIndex().data(RecordListModel::kSummaryRole).toString();

    // From elsewhere: the selected order's date corrected, a delivered order arriving at the top,
    // an order above the selection deleted, an order outside the filter added.
    RecordPtr selected = app().store().getRecord("orders", selectedId);
    auto redated = editableCopy(*selected);
    redated->values.set("date", Value(std::string("2024-01-31")));
    app().putRecords({redated});
    // Being a copy of the selected order, it passes the search and the filter as that one does and
    // must show up in the list.
    app().putRecords({newOrderLike(*selected, "LAB-9001")});
    app().deleteRecord(*app().store().getRecord("orders", aboveId));
    auto registered = editableCopy(*newOrderLike(*selected, "LAB-9002"));
    registered->values.set("status", Value(std::string(kStatusRegistered)));
    app().putRecords({registered});
    settle();

    EXPECT_EQ(find<RecordListScreen>("tablePage_orders"), page) << "the page was not rebuilt";
    EXPECT_EQ(search->text(), "rs");
    EXPECT_EQ(filter->currentData().toString(), QString(kStatusDelivered));
    EXPECT_EQ(focus(), view);
    EXPECT_EQ(model->rowCount(), rows) << "one delivered order in, one out, the registered one not";
    // The list shows the newest record first, while the store keeps them in the order they were
    // added. With n orders in the store, n - 1 is the registered LAB-9002, which the filter hides,
    // and n - 2 is LAB-9001, which must be row 0.
    EXPECT_EQ(
        idAt(model->index(0)),
        app().store().recordsOf("orders").toVector().at(app().store().countOf("orders") - 2)->id)
        << "the new delivered order is at the top";
    EXPECT_EQ(idAt(view->currentIndex()), selectedId);
    // The selection must follow its record without also leaving the old position selected.
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(idAt(view->indexAt({2, 2})), topId) << "the row at the top stayed at the top";
    EXPECT_EQ(view->visualRect(view->indexAt({2, 2})).top(), topY);
    const QString summaryAfter =
        view->currentIndex().data(RecordListModel::kSummaryRole).toString();
    EXPECT_NE(summaryAfter, summaryBefore);
    // The row must show what recordRow makes of the record now in the store, so a summary that is
    // merely different does not pass.
    EXPECT_EQ(summaryAfter.toStdString(), recordRow(app().definition(), app().store(),
                                                    *app().store().getRecord("orders", selectedId))
                                              .summary);
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(textOf(*model->recordAt(row), "status"), kStatusDelivered);
}

TEST_F(PagePattern, AListOfAnEmptyTableTurnsIntoRowsWhenTheFirstRecordArrives) {
    startLoaded();
    RecordListScreen* page = openOrders();
    // While the table is empty a panel stands in for the rows; the same page has to switch from it
    // to the list.
    ASSERT_TRUE(shown("emptyPanel"));
    app().loadSampleData();
    settle();
    EXPECT_EQ(find<RecordListScreen>("tablePage_orders"), page);
    EXPECT_TRUE(page->view()->isVisible());
    // No search or filter is set, so each order in the store has a row.
    EXPECT_EQ(size_t(page->model()->rowCount()), app().store().countOf("orders"));
}

// Returns a reference into the app's definition, so it must not outlive the app. An unknown label
// throws, as there is no action to refer to.
const RecordAction& actionOf(const AppController& app, const std::string& label) {
    for (const RecordAction& a : app.definition().tableByKey("orders").actions)
        if (a.label == label) return a;
    throw std::logic_error("no action " + label);
}

TEST_F(PagePattern, APaymentAnsweredLaterAddsToWhatWasPaidMeanwhile) {
    startLoaded();
    app().loadSampleData();
    settle();
    RecordPtr order;
    // The loop ends with the last order that matches. More than 200 must be due so that the 100
    // paid elsewhere and the 50 typed here both fit within it.
    for (const RecordPtr& r : app().store().recordsOf("orders"))
        if (orderFigures(app().store(), *r).due > 200) order = r;
    ASSERT_NE(order, nullptr);
    const double paidBefore = numberOf(*order, "paid");

    // The action gets the order as it is now, before the other payment, and that copy is out of
    // date by the time the dialog is answered.
    startRecordAction(root->context(), actionOf(app(), "Receive payment"), order);
    settle();
    auto* form = find<RecordForm>("recordForm");
    ASSERT_NE(form, nullptr) << "the dialog is open and nothing waits for it";
    // Meanwhile a payment arrives (another action, a sync run).
    auto other = editableCopy(*app().store().getRecord("orders", order->id));
    other->values.set("paid", Value(paidBefore + 100.0));
    app().putRecords({other});

    // A refund larger than everything paid is refused in the dialog, which stays open.
    form->editors().front()->findChild<QLineEdit*>("input")->setText("-100000");
    form->save();
    settle();
    EXPECT_EQ(find<RecordForm>("recordForm"), form);
    // The refused refund leaves the payment from elsewhere as it was.
    EXPECT_EQ(numberOf(*app().store().getRecord("orders", order->id), "paid"), paidBefore + 100);

    form->editors().front()->findChild<QLineEdit*>("input")->setText("50");
    form->save();
    settle();
    EXPECT_EQ(find("recordForm"), nullptr);
    // If 300 had been paid at first, the store holds 400 after the other payment and 450 after
    // this one. Adding to the order the dialog was opened with would give 350 and lose the 100.
    EXPECT_EQ(numberOf(*app().store().getRecord("orders", order->id), "paid"),
              paidBefore + 100 + 50);
}

TEST_F(PagePattern, AnEditSavedAfterAChangeElsewhereKeepsWhatThisFormLeftAlone) {
    startLoaded();
    app().loadSampleData();
    settle();
    RecordPtr sample;
    // The order must not be reported yet, or setting that status from elsewhere later on would
    // change nothing.
    for (const RecordPtr& r : app().store().recordsOf("orders"))
        if (textOf(*r, "status") != kStatusReported) sample = r;
    ASSERT_NE(sample, nullptr);
    // No discount and no remarks yet: an untouched empty money box would save as 0.
    auto order = editableCopy(*sample);
    order->values.set("discount", Value());
    order->values.set("remarks", Value(""));
    app().putRecords({order});

    // As "Edit" opens it: a copy of the stored record.
    openRecordForm(root->context(), std::make_shared<Record>(*order));
    settle();
    auto* form = find<RecordForm>("recordForm");
    ASSERT_NE(form, nullptr);
    // Meanwhile another device's edit of the same order arrives.
    auto other = editableCopy(*order);
    other->values.set("status", Value(kStatusReported));
    other->values.set("paid", Value(numberOf(*order, "paid") + 100.0));
    // The discount box was empty when the form opened and still is at the save. Taking it as a
    // typed 0 would wipe out this 10.
    other->values.set("discount", Value(10.0));
    other->values.set("printed", Value(true));
    app().putRecords({other});
    settle();
    ASSERT_EQ(find<RecordForm>("recordForm"), form) << "the form stays open over the change";

    const auto box = [form](const char* key) {
        return form->findChild<FieldEditor*>(QString("field_") + key);
    };
    box("paid")->findChild<QLineEdit*>("input")->setText("500");
    // Remarks is the multi-line field, so its input is a QPlainTextEdit and not a QLineEdit.
    box("remarks")->findChild<QPlainTextEdit*>("input")->setPlainText("Fasting sample");
    form->save();
    settle();
    ASSERT_EQ(find("recordForm"), nullptr);

    const RecordPtr saved = app().store().getRecord("orders", order->id);
    // Each row compares three states of a field: as the form opened, as stored at the time of the
    // save, and as left in the box. Status, for example, still has its opening value in the box,
    // so the stored "reported" one stays; paid differs from its opening value, so the typed 500
    // replaces the stored amount.
    const struct {
        const char* key;
        Value expected;
        const char* why;
    } cases[] = {
        {"paid", Value(500.0), "changed on both sides: what was typed here wins"},
        {"remarks", Value("Fasting sample"), "changed here only"},
        {"status", Value(kStatusReported), "changed elsewhere only"},
        {"discount", Value(10.0), "changed elsewhere only, its box left empty here"},
        {"printed", Value(true), "not a field of the form"},
        {"patient", order->values.get("patient"), "changed nowhere"},
        {"number", order->values.get("number"), "changed nowhere"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(saved->values.get(c.key) == c.expected) << c.key << ": " << c.why;
}

TEST_F(PagePattern, AFormOverADetailPageKeepsItsPlaceFocusAndTypingWhileItsRecordChanges) {
    // Each entry is run while the form lies over the detail page: once the record is changed, once
    // it vanishes from under both.
    const struct {
        const char* name;
        std::function<void(AppController&, const Record&)> elsewhere;
    } changes[] = {
        {"changed",
         [](AppController& app, const Record& order) {
             auto other = editableCopy(order);
             other->values.set("status", Value(kStatusReported));
             app.putRecords({other});
         }},
        {"deleted",
         [](AppController& app, const Record& order) {
             app.change([&](RecordStore& store) { store.removeRecord("orders", order.id); });
         }},
    };
    startLoaded();
    app().loadSampleData();
    settle();
    // Both rounds use one store, so the second starts from what the first left behind. The
    // deletion comes last and takes nothing away from the other round.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const RecordPtr order = app().store().recordsOf("orders").front();
        root->pushPage(new RecordDetailScreen(root->context(), "orders", order->id));
        settle();
        // On top, the page keeps its focused button across a change (the body is built anew).
        ASSERT_NE(find("add_items"), nullptr);
        find("add_items")->setFocus();
        auto touched = editableCopy(*order);
        touched->values.set("remarks", Value("Checked"));
        app().putRecords({touched});
        settle();
        // Compared by object name because the rebuilt body has a new button, so a pointer to the
        // old one would be no use. With no focus at all the name is empty and the check fails
        // instead of crashing.
        ASSERT_EQ(focus() ? focus()->objectName() : QString(), "add_items");
        // "Add test" from the page's body: the focus was in the body when the form opened.
        QTest::mouseClick(focus(), Qt::LeftButton);
        settle();
        // A QPointer turns null when its widget is destroyed, where a plain pointer would be left
        // dangling.
        QPointer<RecordForm> form = find<RecordForm>("recordForm");
        ASSERT_NE(form.data(), nullptr);
        auto* comment =
            form->findChild<FieldEditor*>("field_comment")->findChild<QLineEdit*>("input");
        comment->setFocus();
        QTest::keyClicks(comment, "Fasting");

        c.elsewhere(app(), *order);
        settle();
        ASSERT_EQ(find<RecordForm>("recordForm"), form.data());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(comment->text(), "Fasting");
        EXPECT_EQ(focus(), comment);
        // The form lies on top, so it goes first and the detail page after it; the next round then
        // pushes its own page from the same starting point.
        root->popPage(form);
        root->popPage(find<RecordDetailScreen>("recordDetailScreen"));
        settle();
    }
}

}  // namespace
}  // namespace medora::ui::testing
