/*
 * Keeps a box's whole content in a map in memory and persists it as an append-only file of frames,
 * guarded by an exclusive flock on a lock file. Opening settles a compaction left half-done,
 * replays every frame and cuts off a damaged tail. put and remove change memory and queue an event
 * at once, then queue their frames. A queued call to drain appends them in order, rolls memory
 * back if a write fails, and compacts when enough dead frames pile up. Events and writes both go
 * out from the Qt event loop, never from inside the call that caused them.
 */
#include "box.h"

#include "box_error.h"
#include "box_files.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessivar::storage {

namespace {

// Compaction needs more than 60 dead frames and a dead-to-live ratio above 0.15: 61 dead over 400
// keys gives 0.1525 and compacts, while 61 over 500 gives 0.122 and does not.
constexpr int kCompactionMinDeleted = 60;
constexpr double kCompactionRatio = 0.15;
// compact() gathers copied frames up to this many bytes before each write; a single frame bigger
// than this still goes out whole, in a write of its own.
constexpr qint64 kCopyBufferSize = 64000;

// Reads errno as it is now, so it must be built right after the failing call, before anything else
// can overwrite errno.
BoxError systemError(const QString &what, const QString &path) {
    return BoxError(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// POSIX calls take paths in the local 8-bit encoding.
QByteArray nativePath(const QString &path) {
    return path.toLocal8Bit();
}

// Resetting to -1 makes a second call do nothing and lets append() treat m_writeFd < 0 as a closed
// box.
void closeFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// write() may take fewer bytes than asked or be interrupted by a signal; the loop advances past
// what was taken and retries on EINTR until every byte is out, throwing on any other error.
void writeAll(int fd, const char *data, qint64 size, const QString &path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(QStringLiteral("Could not write"), path);
        }
        data += n;
        size -= n;
    }
}

} // namespace

// Only derives the data, compaction and lock paths; nothing touches the disk until openFiles().
Box::Box(QString name, QString directory)
    : m_name(std::move(name)), m_directory(std::move(directory)) {
    m_dataPath = boxDataPath(m_directory, m_name);
    m_compactPath = boxCompactionPath(m_directory, m_name);
    m_lockPath = boxLockPath(m_directory, m_name);
}

// Closes without deleting the lock file; only closeFiles(true) removes it.
Box::~Box() {
    closeFiles(false);
}

void Box::openFiles() {
    // The lock comes first: until it is ours, the files may belong to a running instance,
    // so nothing of them is touched (not even the lock file's content).
    m_lockFd = ::open(nativePath(m_lockPath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        throw systemError(QStringLiteral("Could not open lock file"), m_lockPath);
    // Non-blocking: a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Captured before closeFd, which calls close() and may change errno itself.
        const bool busy = errno == EWOULDBLOCK;
        closeFd(m_lockFd);
        if (busy)
            throw BoxError(
                QStringLiteral("La boîte « %1 » est déjà utilisée par un autre processus "
                               "(verrou %2).")
                    .arg(m_name, m_lockPath));
        throw systemError(QStringLiteral("Could not lock"), m_lockPath);
    }
    // Emptied only now that the lock is held, following the rule above.
    if (::ftruncate(m_lockFd, 0) != 0)
        throw systemError(QStringLiteral("Could not empty lock file"), m_lockPath);

    const bool dataExists = ::access(nativePath(m_dataPath).constData(), F_OK) == 0;
    const bool compactExists = ::access(nativePath(m_compactPath).constData(), F_OK) == 0;
    // Both files present means a compaction never reached its rename, so the data file is still
    // whole and the copy is dropped.
    if (dataExists && compactExists) {
        if (::unlink(nativePath(m_compactPath).constData()) != 0)
            throw systemError(QStringLiteral("Could not delete"), m_compactPath);
    } else if (!dataExists && compactExists) {
        std::fputs("Restoring compacted file.\n", stderr);
        if (::rename(nativePath(m_compactPath).constData(), nativePath(m_dataPath).constData()) !=
            0)
            throw systemError(QStringLiteral("Could not rename"), m_compactPath);
    }
    // O_CREAT in openDataHandles means a directory with neither file starts an empty box.
    openDataHandles();

    QByteArray data = readWholeFile(m_readFd, m_dataPath);
    const BoxDecodeResult decoded = decodeBoxFrames(data);
    // Frames replay in file order, so the last frame for a key wins. Each value frame over a live
    // key, and each deletion of a live key, adds one to m_deletedCount; a deletion of an absent
    // key changes nothing.
    for (const BoxFrame &frame : decoded.frames) {
        auto it = m_entries.find(frame.key);
        if (frame.value) {
            if (it != m_entries.end()) {
                ++m_deletedCount;
                it->second = Entry{*frame.value, frame.offset, frame.length, 0};
            } else {
                m_entries.emplace(frame.key, Entry{*frame.value, frame.offset, frame.length, 0});
            }
        } else if (it != m_entries.end()) {
            m_entries.erase(it);
            ++m_deletedCount;
        }
    }
    // Decoding stops at the first frame cut short or failing its checksum; everything from there
    // is dropped so new frames follow the last good one. E.g. 1000 bytes with good frames ending
    // at 940: the file is cut to 940 and writing resumes there.
    if (decoded.stoppedAt < data.size()) {
        std::fputs("Recovering corrupted box.\n", stderr);
        if (::ftruncate(m_writeFd, decoded.stoppedAt) != 0)
            throw systemError(QStringLiteral("Could not truncate"), m_dataPath);
        m_writePos = decoded.stoppedAt;
    }
}

void Box::openDataHandles() {
    const QByteArray path = nativePath(m_dataPath);
    // O_APPEND makes every write land at the current end of the file; m_writePos tracks that end
    // separately so frame offsets can be recorded.
    m_writeFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_writeFd < 0)
        throw systemError(QStringLiteral("Could not open"), m_dataPath);
    // A separate read-only descriptor serves the initial read and compact()'s pread calls.
    m_readFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_readFd < 0)
        throw systemError(QStringLiteral("Could not open"), m_dataPath);
    // The current end is where the next frame will start.
    const off_t end = ::lseek(m_writeFd, 0, SEEK_END);
    if (end < 0)
        throw systemError(QStringLiteral("Could not seek"), m_dataPath);
    m_writePos = end;
}

// The lock file is unlinked while the lock is still held, then the lock is released and its
// descriptor closed.
void Box::closeFiles(bool deleteLock) {
    closeFd(m_readFd);
    closeFd(m_writeFd);
    if (m_lockFd >= 0) {
        if (deleteLock)
            ::unlink(nativePath(m_lockPath).constData());
        ::flock(m_lockFd, LOCK_UN);
        closeFd(m_lockFd);
    }
}

std::optional<BoxValue> Box::get(const BoxKey &key) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second.value;
}

// m_entries is sorted by BoxKeyOrder, so values() and keys() come out in key order and line up
// index by index.
std::vector<BoxValue> Box::values() const {
    std::vector<BoxValue> out;
    out.reserve(m_entries.size());
    for (const auto &[key, entry] : m_entries)
        out.push_back(entry.value);
    return out;
}

std::vector<BoxKey> Box::keys() const {
    std::vector<BoxKey> out;
    out.reserve(m_entries.size());
    for (const auto &[key, entry] : m_entries)
        out.push_back(key);
    return out;
}

// nullopt both for an absent key and for a value whose frame is not yet written, since enqueue()
// stores new entries without an offset.
std::optional<qint64> Box::frameOffset(const BoxKey &key) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second.offset;
}

QCoro::Task<void> Box::put(BoxKey key, BoxValue value) {
    // Refused before anything changes: a value the file cannot hold exactly would come
    // back different, or make the box unreadable.
    checkBoxKey(key);
    checkBoxValue(value);
    async::Completion done = enqueue({PendingFrame{std::move(key), std::move(value)}});
    co_await done;
}

QCoro::Task<void> Box::remove(BoxKey key) {
    checkBoxKey(key);
    // Checked against memory, so a key whose put is still queued counts as live.
    if (!contains(key))
        co_return;
    async::Completion done = enqueue({PendingFrame{std::move(key), std::nullopt}});
    co_await done;
}

// Applies each frame to memory at once, tagging entries with this operation's seq and leaving
// their offset empty until append() writes them. For rollback it records in replaced the entry
// each frame overwrote or removed, and in added each key it created; a removal of an absent key
// records nothing but still queues an event.
async::Completion Box::enqueue(std::vector<PendingFrame> frames) {
    auto op = std::make_shared<PendingOp>();
    op->seq = m_nextSeq++;
    for (const PendingFrame &frame : frames) {
        auto it = m_entries.find(frame.key);
        if (it != m_entries.end()) {
            op->replaced.emplace_back(frame.key, it->second);
            if (frame.value)
                it->second = Entry{*frame.value, std::nullopt, 0, op->seq};
            else
                m_entries.erase(it);
        } else if (frame.value) {
            op->added.push_back(frame.key);
            m_entries.emplace(frame.key, Entry{*frame.value, std::nullopt, 0, op->seq});
        }
        // Listeners are told before the change reaches the file; rollback() sends a second event
        // if the write fails.
        notify(frame.key, frame.value);
    }
    op->frames = std::move(frames);
    m_queue.push_back(op);
    scheduleDrain();
    return op->done;
}

// Coalesces: however many operations are enqueued before the event loop runs, one drain() call
// handles them all.
void Box::scheduleDrain() {
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(
        this, [this]() { drain(); }, Qt::QueuedConnection);
}

void Box::drain() {
    // Cleared first, so an enqueue made from here on schedules another drain.
    m_drainScheduled = false;
    // Writes of this box go out one after the other, in the order they were asked for.
    while (!m_queue.empty()) {
        std::shared_ptr<PendingOp> op = m_queue.front();
        try {
            append(*op);
        } catch (...) {
            // append() has already cut the file back to where this op began, so only memory needs
            // undoing; rollback() runs before the pop and looks only at queued ops with a higher
            // seq.
            rollback(*op);
            m_queue.pop_front();
            op->done.reject(std::current_exception());
            continue;
        }
        m_queue.pop_front();
        std::exception_ptr compactionError;
        // Compaction runs once the op's frames are on file; if it fails, this op's completion is
        // rejected even though its frames were written.
        if (compactionDue()) {
            try {
                compact();
            } catch (...) {
                compactionError = std::current_exception();
            }
        }
        if (compactionError)
            op->done.reject(compactionError);
        else
            op->done.resolve();
    }
}

// Encodes all of the op's frames into one buffer and writes it with one writeAll, keeping each
// frame's length so offsets can be assigned afterwards.
void Box::append(const PendingOp &op) {
    QByteArray buffer;
    buffer.reserve(4096);
    std::vector<qint64> lengths;
    for (const PendingFrame &frame : op.frames) {
        const qsizetype before = buffer.size();
        encodeBoxFrame(buffer, frame.key, frame.value);
        lengths.push_back(buffer.size() - before);
    }
    const qint64 start = m_writePos;
    try {
        if (m_writeFd < 0)
            throw BoxError(QStringLiteral("Box has already been closed."));
        // The test hook writes half the buffer and then fails, so the cut-back below runs on a
        // partly written frame.
        if (m_injectedFailure) {
            const QString message = *std::exchange(m_injectedFailure, std::nullopt);
            writeAll(m_writeFd, buffer.constData(), buffer.size() / 2, m_dataPath);
            throw BoxError(message);
        }
        writeAll(m_writeFd, buffer.constData(), buffer.size(), m_dataPath);
    } catch (...) {
        // Cut off whatever part of the buffer reached the file, so the next append starts
        // right after the last good frame.
        if (m_writeFd >= 0 && ::ftruncate(m_writeFd, start) != 0)
            std::fprintf(stderr, "Could not cut %s back: %s\n",
                         m_dataPath.toLocal8Bit().constData(), std::strerror(errno));
        m_writePos = start;
        throw;
    }
    // Offsets are recorded only if the key still holds this op's value; if a later op already
    // replaced it in memory, this frame is dead on arrival and that later op's append counts it.
    qint64 pos = start;
    for (std::size_t i = 0; i < op.frames.size(); ++i) {
        const PendingFrame &frame = op.frames[i];
        if (frame.value) {
            auto it = m_entries.find(frame.key);
            if (it != m_entries.end() && it->second.opSeq == op.seq) {
                it->second.offset = pos;
                it->second.length = lengths[i];
            }
        }
        // Same accounting as at open: a value frame that supersedes one, or a deletion.
        const bool supersedes = std::any_of(op.replaced.begin(), op.replaced.end(),
                                            [&](const auto &r) { return r.first == frame.key; });
        // E.g. put(a,1) then put(a,2) before a drain: a's opSeq is already 2, so the first frame
        // gets no offset, and the second op finds a in its replaced list and counts the first
        // frame as dead.
        if (!frame.value || supersedes)
            ++m_deletedCount;
        pos += lengths[i];
    }
    // The write position moves only after the whole buffer is on file.
    m_writePos = pos;
}

// Undoes one failed op's memory changes without disturbing queued ops that already built on them.
// later() returns the first queued op with a higher seq that passes the given test.
void Box::rollback(PendingOp &op) {
    auto later = [&](auto predicate) -> PendingOp * {
        for (auto &other : m_queue) {
            if (other->seq > op.seq && predicate(*other))
                return other.get();
        }
        return nullptr;
    };
    for (auto &replaced : op.replaced) {
        // Named copies: structured bindings cannot be captured by the lambdas below in C++20.
        const BoxKey &key = replaced.first;
        Entry &oldEntry = replaced.second;
        // A later op that also replaced this key holds an entry set by the failed op. E.g. op 5
        // puts k=2 over k=1, op 6 puts k=3, op 5 fails: op 6's record for k now holds 1, memory
        // keeps 3 and no event is sent.
        PendingOp *replacer = later([&](const PendingOp &o) {
            return std::any_of(o.replaced.begin(), o.replaced.end(),
                               [&](const auto &r) { return r.first == key; });
        });
        if (replacer) {
            // The later operation now restores what was there before this one.
            for (auto &r : replacer->replaced) {
                if (r.first == key)
                    r.second = oldEntry;
            }
            continue;
        }
        // A later op that added the key means the failed op had removed it and the key was created
        // again since; memory already shows that later state.
        if (later([&](const PendingOp &o) {
                return std::find(o.added.begin(), o.added.end(), key) != o.added.end();
            }))
            continue;
        // No later op touched the key: memory returns to the entry from before the failed op,
        // offset included, and listeners hear of it.
        m_entries[key] = oldEntry;
        notify(key, oldEntry.value);
    }
    // Keys the failed op created are handled the same way, with absence as the state to restore.
    for (const BoxKey &key : op.added) {
        PendingOp *replacer = later([&](const PendingOp &o) {
            return std::any_of(o.replaced.begin(), o.replaced.end(),
                               [&](const auto &r) { return r.first == key; });
        });
        if (replacer) {
            // Its base state is now "absent": should it fail too, it removes the key.
            auto &r = replacer->replaced;
            r.erase(
                std::remove_if(r.begin(), r.end(), [&](const auto &e) { return e.first == key; }),
                r.end());
            replacer->added.push_back(key);
            continue;
        }
        // The key was created again by a later op; memory already shows that.
        if (later([&](const PendingOp &o) {
                return std::find(o.added.begin(), o.added.end(), key) != o.added.end();
            }))
            continue;
        // Otherwise the key vanishes, as before the failed op.
        m_entries.erase(key);
        notify(key, std::nullopt);
    }
}

bool Box::compactionDue() const {
    if (m_deletedCount <= kCompactionMinDeleted)
        return false;
    // With no live keys, more than 60 dead frames is enough on its own, and the ratio below is
    // never divided by zero.
    if (m_entries.empty())
        return true;
    return double(m_deletedCount) / double(m_entries.size()) > kCompactionRatio;
}

// Copies only the frames of live entries that have an offset, so entries still waiting in the
// queue are left to their own append. The copy then takes the data file's place and offsets are
// renumbered from zero.
void Box::compact() {
    std::vector<std::pair<qint64, Entry *>> frames;
    for (auto &[key, entry] : m_entries) {
        if (entry.offset)
            frames.emplace_back(*entry.offset, &entry);
    }
    // Sorted by offset so frames keep their relative order in the new file.
    std::sort(frames.begin(), frames.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });

    const QByteArray compactPath = nativePath(m_compactPath);
    int out = ::open(compactPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        throw systemError(QStringLiteral("Could not create"), m_compactPath);
    try {
        QByteArray pending;
        pending.reserve(kCopyBufferSize);
        QByteArray frame;
        for (const auto &[offset, entry] : frames) {
            frame.resize(entry->length);
            qint64 got = 0;
            while (got < entry->length) {
                // pread reads at an absolute offset without moving a file position; a short read
                // continues, and end of file before the frame is complete fails the compaction.
                const ssize_t n = ::pread(m_readFd, frame.data() + got,
                                          std::size_t(entry->length - got), off_t(offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw systemError(QStringLiteral("Could not read"), m_dataPath);
                if (n == 0)
                    throw BoxError(QStringLiteral("Could not compact box: Unexpected EOF."));
                got += n;
            }
            if (pending.size() + frame.size() > kCopyBufferSize) {
                writeAll(out, pending.constData(), pending.size(), m_compactPath);
                pending.clear();
            }
            pending.append(frame);
        }
        writeAll(out, pending.constData(), pending.size(), m_compactPath);
        // The copy must be on disk before it replaces the data file: a power loss right
        // after the rename must not leave an empty or partial data file.
        if (::fsync(out) != 0)
            throw systemError(QStringLiteral("Could not sync"), m_compactPath);
    } catch (...) {
        ::close(out);
        throw;
    }
    ::close(out);

    // Both data descriptors are closed before the rename and reopened after it, so they refer to
    // the new file.
    closeFd(m_readFd);
    closeFd(m_writeFd);
    const int renamed = ::rename(compactPath.constData(), nativePath(m_dataPath).constData());
    // Saved because syncDirectory and openDataHandles may change errno before the error is built.
    const int renameErrno = errno;
    syncDirectory(m_directory);
    // Reopened whether or not the rename worked, so the box keeps its descriptors; on failure they
    // point at the old data file, and the leftover copy is deleted at the next open.
    openDataHandles();
    if (renamed != 0) {
        errno = renameErrno;
        throw systemError(QStringLiteral("Could not rename"), m_compactPath);
    }
    // The copy is contiguous in sorted order, so each offset is the sum of the lengths before it:
    // frames of 20 and 35 bytes land at 0 and 20.
    qint64 pos = 0;
    for (auto &[offset, entry] : frames) {
        entry->offset = pos;
        pos += entry->length;
    }
    // Every frame left in the file is live, so the dead count starts over.
    m_deletedCount = 0;
}

// Events queue in order; a single queued deliverEvents() call delivers all that are waiting.
void Box::notify(BoxKey key, std::optional<BoxValue> value) {
    m_events.push_back(BoxEvent{std::move(key), std::move(value)});
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(
        this, [this]() { deliverEvents(); }, Qt::QueuedConnection);
}

void Box::deliverEvents() {
    // Cleared first: events a listener queues during delivery are taken by this same loop, and the
    // extra call they schedule finds the queue empty.
    m_deliveryScheduled = false;
    while (!m_events.empty()) {
        BoxEvent event = std::move(m_events.front());
        m_events.pop_front();
        // Copy: a listener may subscribe or cancel while being told.
        auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners) {
            if (m_listeners.count(id))
                (*listener)(event);
        }
    }
}

async::Subscription Box::watch(Listener listener) {
    // Ids start at 1 and only increase, so a cancelled id is not handed out again.
    const int id = m_nextListenerId++;
    m_listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
    // QPointer turns null once the Box is destroyed, so cancelling a subscription that outlives
    // its box does nothing.
    QPointer<Box> self(this);
    return async::Subscription([self, id]() {
        if (self)
            self->m_listeners.erase(id);
    });
}

} // namespace tessivar::storage
