// The desktop program's manners: a second start on the same data folder hands over to the
// first window, while another folder gets its own; the window's placement comes back from
// the device's settings, and settings it cannot use leave the window as it is.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include "support/test_support.h"
#include "ui/desktop/single_instance.h"
#include "ui/desktop/window_placement.h"

namespace medora::ui {
namespace {

TEST(SingleInstance, ASecondStartOnTheSameFolderHandsOverToTheFirst) {
    medora::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.file("lab"));
    const QString other = QString::fromStdString(dir.file("other-lab"));
    // A crashed run left a file under the socket's name: the first start still listens.
    QFile stale(QDir::temp().filePath(SingleInstance::serverName(folder)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance first(folder);
    ASSERT_FALSE(first.handOver());
    int activations = 0;
    ASSERT_TRUE(first.listen([&] { ++activations; }));

    SingleInstance second(folder);
    EXPECT_TRUE(second.handOver());
    QTRY_COMPARE(activations, 1);
    SingleInstance third(folder + "/");  // the same folder, written differently
    EXPECT_TRUE(third.handOver());
    QTRY_COMPARE(activations, 2);

    SingleInstance elsewhere(other);
    EXPECT_FALSE(elsewhere.handOver());
    EXPECT_EQ(activations, 2);
    EXPECT_NE(SingleInstance::serverName(folder), SingleInstance::serverName(other));
}

TEST(SingleInstance, TheFolderIsResolvedAsTheStorageResolvesIt) {
    qputenv("MEDORA_DATA_DIR", "/srv/lab/../medora");
    EXPECT_EQ(dataFolderOf("", "diagnostic-medora"), "/srv/medora");
    EXPECT_EQ(dataFolderOf("/data/lab/", "diagnostic-medora"), "/data/lab");
    qunsetenv("MEDORA_DATA_DIR");
    qputenv("XDG_DATA_HOME", "/home/u/.data");
    EXPECT_EQ(dataFolderOf("", "diagnostic-medora"), "/home/u/.data/medora/diagnostic-medora");
    qunsetenv("XDG_DATA_HOME");
}

TEST(WindowPlacement, TheWindowComesBackWhereItWasLeft) {
    medora::testing::TempDir dir;
    QSettings settings(QString::fromStdString(dir.file("Medora.conf")), QSettings::IniFormat);
    {
        QWidget window;
        window.resize(1280, 720);
        window.show();
        window.setGeometry(120, 80, 1000, 640);
        saveWindowPlacement(window, settings);
    }
    QWidget again;
    again.resize(1280, 720);
    ASSERT_TRUE(restoreWindowPlacement(again, settings));
    again.show();
    EXPECT_EQ(again.size(), QSize(1000, 640));
    EXPECT_EQ(again.geometry().topLeft(), QPoint(120, 80));

    {
        QWidget window;
        window.showMaximized();
        saveWindowPlacement(window, settings);
    }
    QWidget maximised;
    ASSERT_TRUE(restoreWindowPlacement(maximised, settings));
    maximised.show();
    EXPECT_TRUE(maximised.isMaximized());

    for (const QVariant& unusable : {QVariant(), QVariant(QByteArray("not a geometry"))}) {
        settings.setValue("window/geometry", unusable);
        QWidget fresh;
        fresh.resize(1280, 720);
        EXPECT_FALSE(restoreWindowPlacement(fresh, settings));
        EXPECT_EQ(fresh.size(), QSize(1280, 720));
    }
}

TEST(DesktopIcons, EveryHicolorSizeIsDrawn) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QString(MEDORA_ICON_DIR) + QString("/%1x%1/apps/medora.png").arg(size);
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
        // The rounded square's colour in the middle of its top edge, not an empty picture.
        EXPECT_EQ(image.pixelColor(size / 2, size / 32 + 1).name(), "#0681ae") << size;
    }
}

}  // namespace
}  // namespace medora::ui
