#pragma once
// One window per data folder. The first start listens on a local socket named after the user
// and the data folder; a later start on the same folder connects, asks the first window to
// come forward and ends, instead of waiting for the folder's lock and showing "in use".
//
//   SingleInstance instance(dataFolderOf(options.dataDir, appId));
//   if (instance.handOver()) return kAppHandedOver;
//   instance.listen([&window] { bringForward(window); });

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QWidget;

namespace medora::ui {

// The data folder a start will use, resolved as the storage resolves it (the given folder,
// else $MEDORA_DATA_DIR, else the per-user folder), without touching the disk. Empty when
// there is none.
QString dataFolderOf(const std::string& explicitFolder, const std::string& appId);

class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name: the same for every start of this user on this folder.
    static QString serverName(const QString& dataFolder);
    // True when a window on this folder answered and was asked to come forward: this start
    // ends. Otherwise this start is the first, and the claim stays taken until listen().
    bool handOver();
    // Listens for later starts; each one calls `activate`. False when the socket cannot be
    // made (the program then simply runs without handing over).
    bool listen(std::function<void()> activate);

private:
    QString name_;
    std::unique_ptr<QLockFile> claim_;
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
};

// Shows the window normally if it was minimised, raises it and gives it the focus.
void bringForward(QWidget& window);

}  // namespace medora::ui
