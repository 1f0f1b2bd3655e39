/*
 * Declares a KnownHostsStore over a storage box held by raw pointer, which must outlive the store.
 */
#pragma once

#include "core/storage/box.h"
#include "features/terminal/domain/known_hosts.h"

namespace tessivar::terminal {

// Trusted fingerprints in the "known_hosts" box.
class BoxKnownHostsStore : public KnownHostsStore {
public:
    explicit BoxKnownHostsStore(storage::Box *box) : m_box(box) {}
    QCoro::Task<std::optional<QString>> fingerprintFor(QString host, int port) override;
    QCoro::Task<void> trust(QString host, int port, QString fingerprint) override;

private:
    storage::Box *m_box;
};

} // namespace tessivar::terminal
