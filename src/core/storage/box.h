#pragma once

#include "box_codec.h"
#include "box_value.h"
#include "core/async/completion.h"
#include "core/async/subscription.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessivar::storage {

// A change of one key: its new value, or nothing for a removal.
struct BoxEvent {
    BoxKey key;
    std::optional<BoxValue> value;
};

struct BoxKeyOrder {
    bool operator()(const BoxKey &a, const BoxKey &b) const { return boxKeyLess(a, b); }
};

// One open box: the whole content in memory, every change appended to the data file as
// a self-checking frame. Lives on the thread that opened it.
class Box : public QObject {
public:
    using Listener = std::function<void(const BoxEvent &)>;

    ~Box() override;

    QString name() const { return m_name; }

    // Synchronous reads from memory.
    std::optional<BoxValue> get(const BoxKey &key) const;
    bool contains(const BoxKey &key) const { return m_entries.count(key) != 0; }
    std::vector<BoxValue> values() const;
    std::vector<BoxKey> keys() const;
    std::size_t size() const { return m_entries.size(); }

    // The new value is visible at once; the task completes once the frame is on file
    // (and after the compaction the write triggered, if any).
    QCoro::Task<void> put(BoxKey key, BoxValue value);
    // Removes a live key; an absent key writes nothing and sends no event.
    QCoro::Task<void> remove(BoxKey key);

    // Events are delivered asynchronously, in order, to the listeners registered when each
    // is delivered.
    [[nodiscard]] async::Subscription watch(Listener listener);

    // Introspection for tests and the inspector.
    int deletedEntryCount() const { return m_deletedCount; }
    qint64 writePosition() const { return m_writePos; }
    std::optional<qint64> frameOffset(const BoxKey &key) const;
    QString dataFilePath() const { return m_dataPath; }

    // Makes the next append write only part of its bytes and then fail with message.
    void injectAppendFailureForTesting(const QString &message) { m_injectedFailure = message; }

private:
    friend class BoxStore;

    struct Entry {
        BoxValue value;
        std::optional<qint64> offset;
        qint64 length = 0;
        quint64 opSeq = 0; // operation that set this value
    };
    struct PendingFrame {
        BoxKey key;
        std::optional<BoxValue> value;
    };
    struct PendingOp {
        quint64 seq = 0;
        std::vector<PendingFrame> frames;
        std::vector<BoxKey> added;
        std::vector<std::pair<BoxKey, Entry>> replaced; // replaced or removed entries
        async::Completion done;
    };

    Box(QString name, QString directory);
    void openFiles(); // lock, settle and load; throws on failure
    void closeFiles(bool deleteLock);
    void load(const QByteArray &data);

    async::Completion enqueue(std::vector<PendingFrame> frames);
    void scheduleDrain();
    void drain();
    void append(const PendingOp &op);
    void rollback(PendingOp &op);
    bool compactionDue() const;
    void compact();
    void notify(BoxKey key, std::optional<BoxValue> value);
    void deliverEvents();
    void openDataHandles();

    QString m_name;
    QString m_directory;
    QString m_dataPath;
    QString m_compactPath;
    QString m_lockPath;
    int m_readFd = -1;
    int m_writeFd = -1;
    int m_lockFd = -1;
    qint64 m_writePos = 0;
    int m_deletedCount = 0;
    quint64 m_nextSeq = 1;
    std::map<BoxKey, Entry, BoxKeyOrder> m_entries;
    std::deque<std::shared_ptr<PendingOp>> m_queue;
    bool m_drainScheduled = false;
    std::deque<BoxEvent> m_events;
    bool m_deliveryScheduled = false;
    std::map<int, std::shared_ptr<Listener>> m_listeners;
    int m_nextListenerId = 1;
    std::optional<QString> m_injectedFailure;
};

} // namespace tessivar::storage
