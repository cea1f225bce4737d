// One QApplication for every screen test, on the offscreen platform, in the light theme and
// with the translation files of the source tree.

#include <gtest/gtest.h>

#include <QApplication>

#include "l10n/localization.h"
#include "platform/process.h"
#include "support/test_support.h"
#include "ui/theme/theme.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::shared_ptr<medora::FileSystem> files = medora::nativeFileSystem();
    if (auto assets = medora::Localization::findAssetsDir(*files))
        medora::localization().useAssets(*assets, files);
    medora::ui::applyTheme(app, medora::ui::Theme::lightTheme());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
