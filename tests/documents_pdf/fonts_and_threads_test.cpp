// Fonts load once from the assets folder and are retried while missing; renders run on worker
// threads at the same time.

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "documents/pdf/document_fonts.h"
#include "documents/pdf/pdf_renderer.h"
#include "pdf_reading.h"

namespace medora::testing {
namespace {

// The first load finds an empty folder and must leave the cache open to a second try; the second
// succeeds and must last.
TEST(DocumentFontCache, MissingFilesFallBackAndAreTriedAgain) {
    // Kept so the real folder can be put back: the environment belongs to the whole process, and
    // later tests would otherwise see the empty one.
    const QByteArray assets = qgetenv("MEDORA_ASSETS_DIR");
    ASSERT_FALSE(assets.isEmpty()) << "the test runs with MEDORA_ASSETS_DIR set";
    TempDir empty;
    DocumentFontCache cache;
    qputenv("MEDORA_ASSETS_DIR", QByteArray::fromStdString(empty.path()));
    const DocumentFonts fallback = cache.fonts();
    qputenv("MEDORA_ASSETS_DIR", assets);
    EXPECT_FALSE(fallback.fromAssets);
    EXPECT_TRUE(fallback.families.isEmpty());

    const DocumentFonts loaded = cache.fonts();
    EXPECT_TRUE(loaded.fromAssets);
    // mid(0, 5) compares the first five families in order and lets others follow.
    EXPECT_EQ(loaded.families.mid(0, 5),
              (QStringList{"Public Sans", "Noto Sans", "Noto Naskh Arabic", "Noto Sans Devanagari",
                           "Noto Sans Bengali"}));
    // Once loaded, the folder is not read again.
    qputenv("MEDORA_ASSETS_DIR", QByteArray::fromStdString(empty.path()));
    EXPECT_TRUE(cache.fonts().fromAssets);
    qputenv("MEDORA_ASSETS_DIR", assets);
}

TEST(RenderDocument, RunsOnSeveralThreadsAtOnce) {
    // Sized before the threads start and not resized while they run: each thread writes only its
    // own element, so the vector needs no lock.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            DocumentContent content{.title = "Thread " + std::to_string(t)};
            DocumentTable table{.headers = {"Row"}};
            for (int i = 0; i < 200; ++i) table.rows.push_back({"Row " + std::to_string(i)});
            content.sections.push_back(table);
            results[t] = renderDocument(content, {"Lab " + std::to_string(t), "", "", ""});
        });
    // Joining makes each result complete before it is read below.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < results.size(); ++t) {
        PdfFile pdf(results[t]);
        const std::string text = pdf.text();
        // The index ties a PDF to its thread, so mixed-up renders show: results[2] must hold "Lab
        // 2" and the title "Thread 2".
        EXPECT_NE(text.find("Lab " + std::to_string(t)), std::string::npos);
        EXPECT_NE(text.find("Row 199"), std::string::npos);
        EXPECT_EQ(pdf.info()["Title"], "Thread " + std::to_string(t));
        // A font absent from the map fails too, since operator[] yields false for it.
        EXPECT_TRUE(pdf.fonts()["PublicSans-Regular"]);
    }
}

}  // namespace
}  // namespace medora::testing
