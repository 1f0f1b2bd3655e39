#pragma once

#include "core/platform/secret_store.h"

#include <QMap>
#include <QStringList>

namespace tessivar::test {

// Secrets in memory, with a log of calls and an optional failure, for unit tests of
// the code above the store (the store itself is tested against a real keyring).
class FakeSecretStore : public platform::SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        calls.append(QStringLiteral("read ") + key);
        failIfAsked(key);
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        calls.append(QStringLiteral("write ") + key);
        failIfAsked(key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        calls.append(QStringLiteral("remove ") + key);
        failIfAsked(key);
        values.remove(key);
        co_return;
    }

    QMap<QString, QString> values;
    QStringList calls;
    QString failOnKey;

private:
    void failIfAsked(const QString &key) const {
        if (!failOnKey.isEmpty() && key == failOnKey)
            throw platform::SecretStoreError(
                QStringLiteral("Le trousseau de secrets est verrouillé."));
    }
};

} // namespace tessivar::test
