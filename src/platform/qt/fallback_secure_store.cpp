/*
 * Sends each get, set and remove to the primary store through tryPrimary, and turns to a small
 * JSON settings file when that reports false. The switch, fallback_, starts out true without a
 * primary and never goes back to false. The mutex covers the file work, including the first lookup
 * of its path, but not the calls to the primary store.
 */
#include "platform/qt/fallback_secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace medora {

FallbackSecureStore::FallbackSecureStore(std::shared_ptr<SecureStore> primary,
                                         std::function<QString()> settingsFile)
    : primary_(std::move(primary)),
      fileSource_(std::move(settingsFile)),
      fallback_(primary_ == nullptr) {}

const QString& FallbackSecureStore::file() const {
    // The path is asked for once and kept; callers hold mutex_, which guards this first
    // assignment.
    if (!file_) file_ = fileSource_();
    return *file_;
}

bool FallbackSecureStore::mayFallBack(std::string_view key) {
    return key == "qv.lang.v1" || key == "qv.device.v1";
}

bool FallbackSecureStore::tryPrimary(std::string_view key, const std::function<void()>& call) {
    if (!fallback_) {
        try {
            call();
            return true;
        } catch (const SecureStoreError&) {
            // A failure on any other key is passed on and leaves fallback_ as it was, so the next
            // call asks the primary store again.
            if (!mayFallBack(key)) throw;
            fallback_ = true;
        }
    }
    // Reached once the file stands in: other keys are refused here before any file is touched.
    if (!mayFallBack(key)) throw SecureStoreError("no secure store");
    return false;
}

std::optional<std::string> FallbackSecureStore::get(std::string_view key) {
    std::optional<std::string> found;
    if (tryPrimary(key, [&] { found = primary_->get(key); })) return found;
    std::lock_guard lock(mutex_);
    return readFile(key);
}

void FallbackSecureStore::set(std::string_view key, std::string_view value) {
    if (tryPrimary(key, [&] { primary_->set(key, value); })) return;
    std::lock_guard lock(mutex_);
    writeFile(key, std::string(value));
}

void FallbackSecureStore::remove(std::string_view key) {
    if (tryPrimary(key, [&] { primary_->remove(key); })) return;
    std::lock_guard lock(mutex_);
    writeFile(key, std::nullopt);
}

std::optional<std::string> FallbackSecureStore::readFile(std::string_view key) const {
    QFile file(this->file());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.read(1 << 16)).object();
    const QJsonValue value = object.value(QString::fromUtf8(key.data(), qsizetype(key.size())));
    // A missing file or text that is not a JSON object gives an empty object, so it ends here as
    // no value.
    if (!value.isString()) return std::nullopt;
    return value.toString().toStdString();
}

void FallbackSecureStore::writeFile(std::string_view key, const std::optional<std::string>& value) {
    QJsonObject object;
    // The present entries are read first so that changing one key keeps the other.
    if (QFile in(file()); in.open(QIODevice::ReadOnly))
        object = QJsonDocument::fromJson(in.read(1 << 16)).object();
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (value)
        object.insert(name, QString::fromStdString(*value));
    else
        object.remove(name);
    QDir().mkpath(QFileInfo(file()).absolutePath());
    // QSaveFile replaces the old file only at commit, so a failed write leaves the earlier
    // settings in place.
    QSaveFile out(file());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw SecureStoreError(out.errorString().toStdString());
}

}  // namespace medora
