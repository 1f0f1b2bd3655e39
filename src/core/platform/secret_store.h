#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tessivar::platform {

// A secret-store call that could not be carried out (no keyring, keyring locked, no
// answer in time…). what() is a complete French sentence, shown to the user after
// "Erreur : ". It never contains a secret.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString &sentence)
        : std::runtime_error(sentence.toStdString()) {}
    QString sentence() const { return QString::fromUtf8(what()); }
};

// Per-user persistent store of secret texts under text keys.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored text, or nothing when the key has no value.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores or overwrites the value.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the key; removing a key that has no value is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The platform's secret store with default options (the Secret Service on Linux).
std::shared_ptr<SecretStore> createPlatformSecretStore();

} // namespace tessivar::platform
