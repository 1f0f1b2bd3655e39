/*
 * Looks up and stores trusted fingerprints in a box, under the "host:port" key from knownHostsKey;
 * the box is neither created nor deleted here.
 */
#include "box_known_hosts_store.h"

namespace tessivar::terminal {

QCoro::Task<std::optional<QString>> BoxKnownHostsStore::fingerprintFor(QString host, int port) {
    const auto value = m_box->get(knownHostsKey(host, port));
    if (value && value->isText())
        co_return value->toText();
    co_return std::nullopt; // anything else stored counts as nothing
}

QCoro::Task<void> BoxKnownHostsStore::trust(QString host, int port, QString fingerprint) {
    co_await m_box->put(knownHostsKey(host, port), fingerprint);
}

} // namespace tessivar::terminal
