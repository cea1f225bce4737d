// The program without its application library, or with a broken one: one line on stderr,
// exit code 1, and no window (the program ends before creating one).

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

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

TEST(HostProgram, WithABrokenLibraryExitsWithOneLineAndCode1) {
    const std::pair<const char*, std::string> cases[] = {
        {"not a library", "this is text, not a shared library\n"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testing::TempDir folder;
        std::filesystem::create_directories(folder.file("data"));
        folder.write("data/libmedora-app.so", bytes);
        const ProgramRun run = runFrom(folder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(lines(run.errors), 1) << run.errors.toStdString();
    }
}

TEST(HostProgram, AnUnknownLanguageIsRefusedBeforeAnyWindow) {
    testing::TempDir folder;
    std::filesystem::create_directories(folder.file("data"));
    std::filesystem::copy_file(MEDORA_APP_LIBRARY_PATH, folder.file("data/libmedora-app.so"));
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
