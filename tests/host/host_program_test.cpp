// The program without its application library, or with a broken one (truncated, changed, or
// without the record of its size and digest): one line on stderr, exit code 1, and no window
// (the program ends before creating one).

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/test_support.h"

namespace medora {
namespace {

struct ProgramRun {
    int exitCode;
    QString errors;
};

// Runs a copy of the program from `folder`, so that its data/ is the test's.
ProgramRun runFrom(const testing::TempDir& folder) {
    const std::string copy = folder.file("medora");
    std::filesystem::copy_file(MEDORA_HOST_PATH, copy);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt would otherwise add a line of its own about the missing runtime folder.
    const std::string runtime = folder.file("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    process.setProcessEnvironment(environment);
    process.setProgram(QString::fromStdString(copy));
    process.setArguments({"--data-dir", QString::fromStdString(folder.file("records"))});
    process.start();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

int lines(const QString& text) {
    return int(text.trimmed().split('\n', Qt::SkipEmptyParts).size());
}

TEST(HostProgram, WithoutItsLibraryExitsWithOneLineAndCode1) {
    testing::TempDir folder;
    const ProgramRun run = runFrom(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lines(run.errors), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("libmedora-app.so")) << run.errors.toStdString();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built library's record of its size and SHA-256, as the build wrote it.
std::string builtDigest() {
    return readAll(std::string(MEDORA_APP_LIBRARY_PATH) + ".sha256");
}

TEST(HostProgram, WithABrokenLibraryExitsWithOneLineAndCode1) {
    const std::string library = readAll(MEDORA_APP_LIBRARY_PATH);
    ASSERT_GT(library.size(), 4096u);
    std::string flipped = library;
    flipped[flipped.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> digest;  // nothing: no record beside the library
        const char* says;
    } cases[] = {
        {"not a library, no record", "this is text, not a shared library\n", {}, "checksum"},
        {"empty, no record", "", {}, "checksum"},
        // Mapped, these end in a bus error or worse inside the loader.
        {"truncated", library.substr(0, library.size() / 2), builtDigest(), "bytes"},
        {"one byte changed", flipped, builtDigest(), "SHA-256"},
        {"a damaged record", library, "12 not-a-digest\n", "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        std::filesystem::create_directories(folder.file("data"));
        folder.write("data/libmedora-app.so", c.bytes);
        if (c.digest) folder.write("data/libmedora-app.so.sha256", *c.digest);
        const ProgramRun run = runFrom(folder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(lines(run.errors), 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.says)) << run.errors.toStdString();
    }
}

TEST(HostProgram, AnUnknownLanguageIsRefusedBeforeAnyWindow) {
    testing::TempDir folder;
    std::filesystem::create_directories(folder.file("data"));
    std::filesystem::copy_file(MEDORA_APP_LIBRARY_PATH, folder.file("data/libmedora-app.so"));
    folder.write("data/libmedora-app.so.sha256", builtDigest());
    const std::string copy = folder.file("medora");
    std::filesystem::copy_file(MEDORA_HOST_PATH, copy);
    QProcess process;
    process.start(QString::fromStdString(copy), {"--lang", "xx"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("unknown language"));
}

}  // namespace
}  // namespace medora
