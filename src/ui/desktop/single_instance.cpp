/*
 * Decides whether a start is the first on its data folder, using a lock file and a local socket
 * that share one derived name. Call handOver() first and listen() only if it returned false. The
 * lock taken in handOver() is held across the gap until the socket listens, so a second start
 * waits on it and then finds the socket. Requests are received through the event loop, whereas
 * handOver() uses blocking waits and needs none.
 */
#include "ui/desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include "platform/environment.h"

namespace medora::ui {

namespace {

// The newline marks the end of the request; the receiver waits for it before reading.
constexpr char kActivate[] = "activate\n";
// Local sockets answer at once or not at all; this bounds a first window that hangs.
constexpr int kConnectMillis = 1000;

QString userName() {
    return qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
}

}  // namespace

QString dataFolderOf(const std::string& explicitFolder, const std::string& appId) {
    std::optional<std::string> folder;
    if (!explicitFolder.empty()) folder = explicitFolder;
    if (!folder) folder = environmentVariable("MEDORA_DATA_DIR");
    if (!folder) folder = userDataFolder(appId);
    if (!folder) return {};
    // Relative and untidy spellings become one absolute path, so "/a/b/../c" and "/a/c" lead to
    // the same socket name.
    return QDir::cleanPath(QDir(QString::fromStdString(*folder)).absolutePath());
}

QString SingleInstance::serverName(const QString& dataFolder) {
    // The null character keeps the two parts apart: without it, user "ab" with "c" and user "a"
    // with "bc" would give the same key.
    const QByteArray key = (userName() + QChar(0) + QDir::cleanPath(dataFolder)).toUtf8();
    return "medora-" +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), name_(serverName(dataFolder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver() {
    // Two starts at once: the claim lets one of them ask and listen before the other asks.
    claim_ = std::make_unique<QLockFile>(QDir::temp().filePath(name_ + ".lock"));
    // Zero turns off expiry by age; QLockFile can still take over a lock whose process has ended.
    claim_->setStaleLockTime(0);
    // Without the lock the start goes on after a second and still tries the socket.
    if (!claim_->tryLock(kConnectMillis)) claim_.reset();

    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(kConnectMillis)) {
        socket.write(kActivate);
        if (socket.waitForBytesWritten(kConnectMillis)) {
            socket.disconnectFromServer();
            claim_.reset();
            return true;
        }
    }
    return false;
}

bool SingleInstance::listen(std::function<void()> activate) {
    activate_ = std::move(activate);
    server_ = new QLocalServer(this);
    // The access option takes effect only if set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on this name, so a socket file left there is a crashed run's.
    QLocalServer::removeServer(name_);
    const bool listening = server_->listen(name_);
    // Released only now, when a waiting start can connect, and also when listening failed.
    claim_.reset();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces; readyRead comes again with the rest.
                if (!socket->canReadLine()) return;
                const bool asked = socket->readLine().trimmed() == "activate";
                socket->disconnectFromServer();
                if (asked && activate_) activate_();
            });
        }
    });
    return listening;
}

void bringForward(QWidget& window) {
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace medora::ui
