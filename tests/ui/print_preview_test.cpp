// The desktop's road to paper: printDocument renders off the GUI thread and opens the preview
// of the finished PDF; "Print…" hands the same bytes to the system's print service, "Save
// PDF…" writes them through the save dialog off the GUI thread, Esc closes. Failures are said,
// in the preview or in the caller's message. PNGs of the preview in light, dark and Arabic.

#include <QDir>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QTest>

#include "app/app_controller.h"
#include "documents/pdf/pdf_renderer.h"
#include "ui/common/message_bar.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

// A lab report long enough for three pages.
DocumentContent threePageReport() {
    DocumentContent content{.title = "Laboratory report", .subtitle = "LAB-0042"};
    content.info = {{"Patient", "Bilal Ahmed"}, {"Referred by", "Dr. Sana Qureshi"}};
    DocumentTable table{.title = "Haematology",
                        .headers = {"Test", "Result", "Unit", "Normal range", "Flag"}};
    for (int i = 1; i <= 80; ++i)
        table.rows.push_back(
            {"Test " + std::to_string(i), std::to_string(10 + i % 7), "g/dL", "12 – 16", ""});
    content.sections = {table};
    content.notes = "Fasting sample.";
    content.signatures = {"Lab technologist", "Pathologist"};
    return content;
}

class PrintPreviewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
    }
    // Opens the preview through the controller, as the print buttons will.
    QWidget* printThroughTheController(DocumentContent content) {
        app().printDocument(std::move(content),
                            [this](const std::string& message) { failures.push_back(message); });
        settle();
        return find("printPreview");
    }
    // Opens the preview of known bytes through the print service the controller uses.
    QWidget* preview(const std::string& jobName, const std::string& pdf) {
        app().printService->print(jobName, pdf, {});
        settle();
        return find("printPreview");
    }
    QString messageIn(QWidget* window) {
        auto* bar = window->findChild<MessageBar*>("messageBar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    void click(QWidget* window, const char* name) {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::vector<std::string> failures;
    const std::string pdf = renderDocument(threePageReport(), BusinessDetails{"City Lab"});
};

TEST_F(PrintPreviewTest, PrintDocumentOpensThePagesUnderTheJobNameAndEscClosesThem) {
    QPointer<QWidget> window = printThroughTheController(threePageReport());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "Laboratory report LAB-0042");
    auto* view = window->findChild<QPdfView*>("pdfView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document()->pageCount(), 3);
    EXPECT_GE(window->width(), 500);
    EXPECT_TRUE(failures.empty());

    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window.isNull());
}

TEST_F(PrintPreviewTest, PrintHandsTheSameBytesToTheSystemsPrintService) {
    QWidget* window = preview("Bill LAB-0002", pdf);
    ASSERT_NE(window, nullptr);
    click(window, "printButton");
    ASSERT_EQ(systemPrinter->jobs.size(), 1u);
    EXPECT_EQ(systemPrinter->jobs[0].name, "Bill LAB-0002");
    EXPECT_EQ(systemPrinter->jobs[0].pdf, pdf);

    systemPrinter->refusal = "The printer is offline.";
    click(window, "printButton");
    EXPECT_EQ(messageIn(window), "Could not print this document. The printer is offline.");
    EXPECT_EQ(systemPrinter->jobs.size(), 1u);
}

TEST_F(PrintPreviewTest, SavePdfSuggestsTheJobNameAndWritesTheSameBytesOffTheGuiThread) {
    QWidget* window = preview("Laboratory report LAB-0042", pdf);
    ASSERT_NE(window, nullptr);
    click(window, "savePdfButton");
    EXPECT_EQ(dialogs->savedName, "Laboratory report LAB-0042.pdf");
    EXPECT_EQ(dialogs->savedBytes, "") << "written on the GUI thread";
    EXPECT_EQ(scheduler->pending(), 1u);
    settle();
    EXPECT_EQ(dialogs->savedBytes, pdf);
    EXPECT_EQ(messageIn(window), "Saved.");

    dialogs->savedBytes.clear();
    dialogs->writeFailure = "No space left on device.";
    click(window, "savePdfButton");
    settle();
    EXPECT_EQ(messageIn(window),
              "Cannot write the file /chosen/Laboratory report LAB-0042.pdf. No space left on "
              "device.");

    dialogs->cancelSave = true;
    click(window, "savePdfButton");
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(PrintPreviewTest, TheSuggestedFileNameNamesNoFolder) {
    QWidget* window = preview("Bill LAB-0002 12/2026 a\\b:c", pdf);
    ASSERT_NE(window, nullptr);
    click(window, "savePdfButton");
    EXPECT_EQ(dialogs->savedName, "Bill LAB-0002 12-2026 a-b-c.pdf");
    settle();
}

TEST_F(PrintPreviewTest, ARenderThatFailsOpensNothingAndSaysWhy) {
    app().documentRenderer = [](const DocumentContent&, const BusinessDetails&) -> std::string {
        throw std::runtime_error("There is not enough memory.");
    };
    EXPECT_EQ(printThroughTheController(threePageReport()), nullptr);
    EXPECT_EQ(failures, std::vector<std::string>{
                            "Could not print this document. There is not enough memory."});
    EXPECT_THROW(app().printService->print("Bill", "not a PDF", {}), std::runtime_error);
    settle();
    EXPECT_EQ(find("printPreview"), nullptr);
}

// Pictures for a person to look at; the pages are drawn on threads of the PDF view, so each
// picture waits until ink shows on them.
TEST_F(PrintPreviewTest, PicturesInLightDarkAndArabic) {
    QDir().mkpath(MEDORA_PNG_DIR);
    for (const Look& mode : kLooks) {
        SCOPED_TRACE(mode.name);
        showLook(mode);
        QPointer<QWidget> window = preview("Laboratory report LAB-0042", pdf);
        ASSERT_NE(window, nullptr);
        window->resize(900, 1000);
        auto inked = [&] {
            const QImage image = window->findChild<QPdfView*>("pdfView")->grab().toImage();
            // The middle of the view is the page, away from its edges and the scroll bar.
            int dark = 0;
            for (int y = image.height() / 10; y < image.height() * 9 / 10; y += 4)
                for (int x = image.width() / 10; x < image.width() * 9 / 10; x += 4)
                    if (qGray(image.pixel(x, y)) < 60) ++dark;
            return dark > 200;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inked(), 30000);
        const QString path = QString(MEDORA_PNG_DIR) + "/print-preview-" + mode.name + ".png";
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
        EXPECT_EQ(window->layoutDirection(),
                  std::string(mode.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        window->close();
        settle();
    }
}

}  // namespace
}  // namespace medora::ui::testing
