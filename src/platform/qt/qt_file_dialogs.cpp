/*
 * Shows Qt's open and save dialogs and hands back the chosen path wrapped in a closure, so no file
 * content moves while a dialog is up. Both closures hold the path by value and can outlive the
 * QtFileDialogs that made them; they report failure by throwing std::runtime_error with Qt's error
 * text. A cancelled dialog gives an empty path and comes back as nullopt.
 */
#include "platform/qt/qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace medora {

std::string nameFilterFor(const std::vector<std::string>& extensions) {
    std::string filter;
    for (const std::string& e : extensions) {
        if (!filter.empty()) filter += ' ';
        // Only one leading dot is dropped: ".csv" and "csv" both give "*.csv".
        filter += "*." + (e.starts_with('.') ? e.substr(1) : e);
    }
    return filter;
}

std::optional<ChosenFile> QtFileDialogs::openFile(const std::vector<std::string>& extensions) {
    const QString filter = QString::fromStdString(nameFilterFor(extensions));
    const QString path =
        QFileDialog::getOpenFileName(parent_ ? parent_() : nullptr, QString(), QString(), filter);
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    ChosenFile chosen;
    chosen.name = info.fileName().toStdString();
    // Measured now, while read runs later, so the size and the bytes can differ if the file
    // changes in between.
    if (info.exists()) chosen.size = static_cast<size_t>(info.size());
    chosen.read = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    };
    return chosen;
}

std::optional<SaveTarget> QtFileDialogs::chooseSaveTarget(const std::string& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(parent_ ? parent_() : nullptr, QString(),
                                                      QString::fromStdString(suggestedName));
    if (path.isEmpty()) return std::nullopt;
    return SaveTarget{path.toStdString(), [path](const std::string& bytes) {
                          // QSaveFile writes to a temporary file and replaces the target only in
                          // commit(), so a failed or short write leaves the old file as it was.
                          QSaveFile file(path);
                          if (!file.open(QIODevice::WriteOnly) ||
                              file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                                  static_cast<qint64>(bytes.size()) ||
                              !file.commit())
                              throw std::runtime_error(file.errorString().toStdString());
                      }};
}

}  // namespace medora
