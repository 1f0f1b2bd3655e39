/*
 * Runs each SSH connection on its own detached I/O thread around a shared Core. The UI thread
 * feeds Core with Commands through a mutex-guarded queue and an eventfd wake-up, and results come
 * back as closures posted to the application's event loop, where Completions resume the coroutines
 * of SshSocket, SshClient, SshShell and SftpClient. The sequence is fixed: SshSocket::connect
 * opens the TCP socket, then SshClient takes over its Core and queues the handshake, host-key
 * check and authentication. After that, an ssh_event loop pumps channel data, pipelined SFTP
 * downloads and keep-alives. Teardown on the I/O thread cancels what is queued, fails downloads,
 * frees every libssh object and then settles the UI-side completions; finishIoThreads lets the
 * process wait for threads still running at exit.
 */
#include "ssh_client.h"

#include "core/async/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h> // ssh_send_keepalive: declared there, works for clients
#include <libssh/sftp.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tessivar::ssh {

namespace {

using Clock = std::chrono::steady_clock;

// What the peer is offered, in preference order.
constexpr const char *kKeyExchange =
    "curve25519-sha256@libssh.org,ecdh-sha2-nistp521,ecdh-sha2-nistp384,ecdh-sha2-nistp256,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256,"
    "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1";
// Passed as SSH_OPTIONS_HOSTKEYS in handshake, in the listed order.
constexpr const char *kHostKeys = "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ssh-rsa,"
                                  "ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256";
// Set for both the client-to-server and the server-to-client direction in handshake, as is kMacs.
constexpr const char *kCiphers = "aes128-ctr,aes128-cbc,aes256-ctr,aes256-cbc";
// libssh 0.10 silently drops the MACs it does not implement (hmac-sha2-256-96,
// hmac-sha2-512-96, hmac-md5); the rest is offered in this order.
constexpr const char *kMacs = "hmac-sha2-256-96,hmac-sha2-512-96,hmac-sha2-256-etm@openssh.com,"
                              "hmac-sha2-512-etm@openssh.com,hmac-sha1,hmac-sha2-256,"
                              "hmac-sha2-512,hmac-md5";

// Pipelined SFTP reads: requests in flight and their size, and responses handled per loop turn
// so that the shell keeps flowing during a transfer.
constexpr int kReadDepth = 32;
// Each download keeps up to kReadDepth requests of this size in flight: 32 × 64 KiB = 2 MiB
// requested ahead, while Core::readBuffer has room for exactly one chunk.
constexpr int kReadChunk = 64 * 1024;
// With this limit, one pump turn consumes at most 4 × 64 KiB = 256 KiB per download before the
// session is polled again.
constexpr int kReadsPerSlice = 4;
// A single larger write kills the session in libssh 0.10.
constexpr qsizetype kWritePiece = 64 * 1024;

// Empty result for jobs that either succeed or throw, since detail::call always hands a value
// back.
struct Unit {};

// Queues fn to run in the event loop of the thread owning the application object. Every path from
// the I/O thread to UI-only state goes through here.
void postToUi(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// Maps a null C string from libssh to an empty QString instead of passing null on.
QString fromUtf8(const char *text) {
    return QString::fromUtf8(text ? text : "");
}

// ssh_init runs once per process, however many connections or key imports race to call this.
void initLibssh() {
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

} // namespace

// The runtime_error message carries the "SshError: " prefix, while m_text keeps the bare text and
// m_kind the category.
SshError::SshError(Kind kind, const QString &text)
    : std::runtime_error(QStringLiteral("SshError: %1").arg(text).toStdString()), m_kind(kind),
      m_text(text) {}

// Example: code 2 with message "No such file" gives the what() text "SftpStatusError: No such file
// (code 2)".
SftpStatusError::SftpStatusError(int code, const QString &message)
    : std::runtime_error(
          QStringLiteral("SftpStatusError: %1 (code %2)").arg(message).arg(code).toStdString()),
      m_code(code), m_message(message) {}

namespace detail {

// UI-thread side of an open shell.
struct ShellState {
    // Chunks that arrive before the first subscriber are kept in pending, and subscribe flushes
    // them to that first handler and sets everBound. From then on deliver fans out to the handlers
    // and buffers nothing, even if every handler has unsubscribed.
    struct Stream {
        QList<QByteArray> pending;
        // Keyed by the id that subscribe hands out, so a Subscription erases exactly its own
        // handler.
        std::map<int, SshShell::ChunkHandler> handlers;
        bool everBound = false;
    };
    Stream out, err;
    // Shared by both streams, so handler ids are unique across stdout and stderr.
    int nextHandler = 0;
    // Resolved when the peer closes the channel, when SshShell::close runs or is cancelled, or by
    // teardown's closure for every state still alive.
    async::Completion done;

    // Runs on the UI thread, posted from onChannelData.
    void deliver(bool isStderr, const QByteArray &chunk) {
        Stream &s = isStderr ? err : out;
        if (!s.everBound) {
            s.pending.append(chunk);
            return;
        }
        // Copy: a handler may unsubscribe while we iterate.
        const auto handlers = s.handlers;
        for (const auto &[id, h] : handlers)
            h(chunk);
    }
};

// run executes on the I/O thread. cancel is called instead on the posting thread when the Core has
// already finished, or in teardown for commands still queued. The shared mutex and finished flag
// make one of the two happen for each posted command.
struct Command {
    std::function<void()> run;
    std::function<void(const QString &reason)> cancel;
};

struct Core;

namespace {

// Connections whose I/O thread still runs. Nobody joins those threads, so the way out asks
// them to end and waits for them here instead.
struct IoThreads {
    std::mutex mutex;
    std::condition_variable done;
    // Weak pointers, so this registry never keeps a Core alive; only its thread's own shared_ptr
    // does.
    std::vector<std::weak_ptr<Core>> running;
};
IoThreads &ioThreads() {
    static IoThreads *threads = new IoThreads; // never destroyed: threads may outlive main()
    return *threads;
}

// Called before the thread is created, so finishIoThreads sees the core from the moment start
// returns.
void ioThreadStarted(const std::weak_ptr<Core> &core) {
    IoThreads &threads = ioThreads();
    std::lock_guard lock(threads.mutex);
    threads.running.push_back(core);
}

// Wakes every waiter in finishIoThreads, which rechecks whether the list is empty.
void ioThreadFinished(const std::weak_ptr<Core> &core) {
    IoThreads &threads = ioThreads();
    std::lock_guard lock(threads.mutex);
    // By owner, not by address: a new connection may already live where this one did.
    std::erase_if(threads.running, [&](const std::weak_ptr<Core> &w) {
        // Two weak_ptrs share an owner exactly when neither orders before the other. This still
        // matches after the Core is destroyed, because the control block lives on while a weak_ptr
        // refers to it.
        return !w.owner_before(core) && !core.owner_before(w);
    });
    threads.done.notify_all();
}

} // namespace

// One per connection. The UI thread posts Commands and stop requests, the I/O thread owns every
// libssh object, and fields are grouped by which thread may touch them.
struct Core : std::enable_shared_from_this<Core> {
    // ---- shared between threads, under mutex
    std::mutex mutex;
    // Wakes askHostKey's wait when the host-key answer arrives or a stop is requested.
    std::condition_variable cv;
    // FIFO of pending work; run takes the whole queue at once.
    std::deque<Command> commands;
    // Set by requestStop, or directly by a failed handshake. run checks it before and after each
    // batch.
    bool stop = false;
    // Set by teardown under the mutex; after that, post cancels commands instead of queueing them.
    bool finished = false;
    std::optional<int> hostKeyAnswer; // 1 yes, 0 no, -1 the check failed
    // Text of the exception thrown by the UI-side check, used when the answer is -1.
    QString hostKeyError;
    // The connected TCP socket. It is published under the mutex so requestStop can shut it down
    // from the UI thread, and teardown resets it to -1 before closing it.
    int sockFd = -1;
    // Non-blocking eventfd written by post and requestStop, so a thread waiting in poll or
    // ssh_event_dopoll returns.
    int wakeFd = -1;
    // Atomic so requestStop can read it; handshake sets it last.
    std::atomic<bool> authenticatedFlag{false};

    // ---- UI thread only
    async::Completion authDone;
    // Resolved only by teardown's posted closure; close, closed and isClosed all rely on it.
    async::Completion closedDone;
    // Set in that same closure before closedDone resolves, so it is empty until then.
    QString closeReason;
    // Asked on the UI thread whether to trust the host key. When it is empty, runHostKeyCheck
    // answers 0 and the key is refused.
    HostKeyCheck hostKeyCheck;
    // Every shell state ever requested, so teardown can resolve done even for shells whose open
    // never ran.
    std::vector<std::weak_ptr<ShellState>> shellStates;

    // ---- I/O thread only
    ssh_session session = nullptr;
    // Created only after authentication; pump treats its absence as "no session yet".
    ssh_event event = nullptr;
    ssh_counter_struct packets{}; // SSH packets in and out, counted by libssh
    SshClientOptions options;
    // Deadline for the next keep-alive round; pump's poll timeout counts down to it.
    Clock::time_point nextKeepAlive;
    // in_packets at the last round. An unchanged count means nothing arrived during a whole
    // interval.
    uint64_t lastInPackets = 0;
    int missedKeepAlives = 0;
    // Filled by logCallback during ssh_connect; it stays empty if that log line never appeared.
    QString negotiatedHostKey;
    // First reason the connection ended, set by alive, keepAlive or a handshake; teardown reports
    // it.
    QString endReason;

    // Kept on the heap behind unique_ptr so the callbacks struct and its userdata pointer keep
    // their address while the map changes.
    struct Shell {
        ssh_channel channel = nullptr;
        ssh_channel_callbacks_struct callbacks{};
        std::shared_ptr<ShellState> state;
        // Set from onChannelClose. shell() stops returning the entry at once, and pump frees it on
        // its next turn.
        bool remoteClosed = false;
    };
    std::map<int, std::unique_ptr<Shell>> shells;
    int nextShell = 0;

    // files maps the int handles given out to sftp_file objects; numbering starts at 1 in each
    // session.
    struct Sftp {
        sftp_session sftp = nullptr;
        std::map<int, sftp_file> files;
        int nextHandle = 1;
    };
    std::map<int, Sftp> sftps;
    int nextSftp = 0;

    // One request in flight: libssh's request id, the byte count asked for and its start offset in
    // the file.
    struct Read {
        uint32_t id;
        uint32_t length;
        uint64_t offset;
    };
    // next is the offset of the next request, received counts bytes written to sink, and size
    // comes from fstat when the download began.
    struct Download {
        int sftpId;
        sftp_file file = nullptr;
        uint64_t size = 0;
        uint64_t next = 0;
        uint64_t received = 0;
        bool eof = false;
        std::deque<Read> inflight;
        std::shared_ptr<SftpSink> sink;
        std::function<void(uint64_t)> onProgress; // posts to the UI
        std::function<void(uint64_t)> onDone;
        std::function<void(std::exception_ptr)> onError;
    };
    // Stepped on every pump turn; while it is non-empty, the poll timeout drops to zero.
    std::vector<std::unique_ptr<Download>> downloads;
    // Scratch space shared by all downloads: each reply is written to the sink before the next
    // read reuses it.
    QByteArray readBuffer = QByteArray(kReadChunk, Qt::Uninitialized);

    // The eventfd closes only when the last owner lets go, so a wake() from a live Core always has
    // a valid descriptor.
    ~Core() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // The eventfd is created first, so a failure throws before any thread exists. The thread then
    // holds one reference and the caller the other.
    static std::shared_ptr<Core> start() {
        initLibssh();
        auto core = std::make_shared<Core>();
        core->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (core->wakeFd < 0)
            throw SshError(SshError::Kind::protocol,
                           QStringLiteral("eventfd: %1").arg(fromUtf8(strerror(errno))));
        // The thread keeps the core alive until it has finished; nobody joins it, so the UI
        // never waits for a blocked network call.
        const std::weak_ptr<Core> handle = core;
        ioThreadStarted(handle);
        // The thread resets its own reference before ioThreadFinished, so once finishIoThreads
        // sees an empty list, no I/O thread keeps a Core alive.
        std::thread([core, handle]() mutable {
            core->run();
            core.reset();
            ioThreadFinished(handle);
        }).detach();
        return core;
    }

    // ---- UI side
    void post(Command command) {
        {
            std::lock_guard lock(mutex);
            // This holds the same lock teardown uses to set finished and take the queue, so a
            // command is either queued before that or cancelled here, never lost.
            if (!finished) {
                commands.push_back(std::move(command));
                wake();
                return;
            }
        }
        // The cancel handler runs outside the lock, on the caller's thread.
        command.cancel(QStringLiteral("connection closed"));
    }

    // Adds 1 to the eventfd counter, which drainWake resets. A failed write is ignored: it can
    // only mean the counter is already non-zero, which still wakes the poll.
    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // Graceful once authenticated (the loop notices and says goodbye to the peer); otherwise
    // the socket is shut down so that a blocked connect or handshake ends at once.
    void requestStop(bool abrupt) {
        std::lock_guard lock(mutex);
        stop = true;
        cv.notify_all();
        wake();
        // Before authentication, handshake blocks inside libssh on this socket, and shutting it
        // down makes those calls fail at once. askHostKey's wait is ended by the cv instead.
        if ((abrupt || !authenticatedFlag) && sockFd >= 0)
            ::shutdown(sockFd, SHUT_RDWR);
    }

    // Called on the UI thread when the host-key coroutine ends; it releases askHostKey's wait.
    void setHostKeyAnswer(int answer, const QString &error) {
        std::lock_guard lock(mutex);
        hostKeyAnswer = answer;
        hostKeyError = error;
        cv.notify_all();
    }

    // ---- I/O side
    bool stopRequested() {
        // Locked because stop is written from the UI thread.
        std::lock_guard lock(mutex);
        return stop;
    }

    // userdata is the Core that run registered with ssh_set_log_userdata.
    static void logCallback(int, const char *, const char *buffer, void *userdata) {
        // The negotiated host-key algorithm (rsa-sha2-512 rather than ssh-rsa) has no getter
        // in libssh 0.10; it is the second item of this line.
        static const char prefix[] = "Negotiated ";
        const char *at = buffer ? strstr(buffer, prefix) : nullptr;
        if (!at)
            return;
        // The text after the prefix is split on commas. For example, "a, b, c" yields parts[1] = "
        // b", trimmed to "b"; a line with a single item leaves the name unset.
        const QStringList parts = QString::fromUtf8(at + sizeof prefix - 1).split(QLatin1Char(','));
        if (parts.size() > 1)
            static_cast<Core *>(userdata)->negotiatedHostKey = parts[1].trimmed();
    }

    // The I/O thread's whole life: run the queued commands in order, then one pump turn, until a
    // stop or a dead session. teardown always follows, whichever way the loop ends.
    void run() {
        ssh_set_log_userdata(this);
        ssh_set_log_callback(&Core::logCallback);
        for (;;) {
            std::deque<Command> batch;
            {
                std::lock_guard lock(mutex);
                if (stop)
                    break;
                // Swapping takes every queued command at once; commands posted while the batch
                // runs wait for the next turn.
                batch.swap(commands);
            }
            for (auto &c : batch)
                c.run();
            // A failed handshake sets stop without writing the wake fd. Without this check, pump
            // would then block forever in its untimed poll.
            if (stopRequested())
                break;
            if (!pump())
                break;
        }
        teardown();
    }

    // One turn of the loop once a session exists; false when the connection is over.
    bool pump() {
        // Before authentication there is no event, so the loop waits for the next post or stop
        // with no timeout.
        if (!event) {
            pollfd p{wakeFd, POLLIN, 0};
            ::poll(&p, 1, -1);
            drainWake();
            return true;
        }
        // Milliseconds until the next keep-alive, clamped at 0 once overdue. For example, a
        // deadline 1500 ms away gives a 1500 ms poll.
        int timeout =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(nextKeepAlive - Clock::now())
                    .count());
        timeout = std::max(timeout, 0);
        // While a download runs, the poll does not wait, so pump turns come back to back and
        // stepDownloads keeps requests flowing.
        if (!downloads.empty())
            timeout = 0;
        // Dispatches session input to the channel callbacks, and wake-fd input to onWake.
        ssh_event_dopoll(event, timeout);
        if (!alive())
            return false;
        // Shells the peer closed are freed here, after ssh_event_dopoll has returned rather than
        // inside the callback that reported the close.
        for (auto it = shells.begin(); it != shells.end();) {
            if (it->second->remoteClosed) {
                freeChannel(*it->second);
                it = shells.erase(it);
            } else {
                ++it;
            }
        }
        stepDownloads();
        // keepAlive also returns false when the session turns out dead after sending.
        return keepAlive();
    }

    // False once the session is gone, disconnected or marked closed; the first libssh error text
    // becomes endReason.
    bool alive() {
        if (!session)
            return false;
        const int status = ssh_get_status(session);
        if (!ssh_is_connected(session) || (status & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
            if (endReason.isEmpty())
                endReason = fromUtf8(ssh_get_error(session));
            return false;
        }
        return true;
    }

    bool keepAlive() {
        const auto now = Clock::now();
        // Between deadlines nothing is counted or sent.
        if (now < nextKeepAlive)
            return true;
        // Every keep-alive gets a reply from a live peer, so some packet must have arrived
        // since the last one.
        if (packets.in_packets == lastInPackets)
            ++missedKeepAlives;
        else
            missedKeepAlives = 0;
        lastInPackets = packets.in_packets;
        // Example: if keepAliveMaxMissed were 3, three rounds in a row with no incoming packet
        // would end the connection.
        if (missedKeepAlives >= options.keepAliveMaxMissed) {
            endReason = QStringLiteral("the server stopped answering keep-alive requests");
            return false;
        }
        // Non-blocking so that an unanswered request never stalls the shell. libssh keeps one
        // request pending: a call either sends or only collects the previous reply, so a second
        // call is made only when the first sent nothing. One request per interval.
        ssh_set_blocking(session, 0);
        const auto sentBefore = packets.out_packets;
        ssh_send_keepalive(session);
        if (packets.out_packets == sentBefore)
            ssh_send_keepalive(session);
        ssh_set_blocking(session, 1);
        // The next deadline counts from this round, not from the old deadline.
        nextKeepAlive = now + options.keepAliveInterval;
        return alive();
    }

    // Reads until the non-blocking fd reports empty; a single read already resets the eventfd
    // counter to zero.
    void drainWake() {
        uint64_t value;
        while (::read(wakeFd, &value, sizeof value) > 0) {
        }
    }

    // Only empties the counter; what matters is that ssh_event_dopoll returns, so run sees new
    // commands or the stop.
    static int onWake(socket_t, int, void *userdata) {
        static_cast<Core *>(userdata)->drainWake();
        return 0;
    }

    // Runs once at the end of run, on the I/O thread. It marks the Core finished and cancels
    // leftovers, fails downloads, closes SFTP and channels, frees the event and session, and
    // closes the socket. Posting the UI-side settling comes last.
    void teardown() {
        const QString reason =
            endReason.isEmpty() ? QStringLiteral("connection closed") : endReason;
        std::deque<Command> left;
        {
            std::lock_guard lock(mutex);
            // From here on, post cancels new commands itself.
            finished = true;
            left.swap(commands);
        }
        for (auto &c : left)
            c.cancel(reason);
        for (auto &d : downloads)
            d->onError(std::make_exception_ptr(SshError(SshError::Kind::closed, reason)));
        downloads.clear();
        // sftp_close sends a request to the server, so files are closed only over a live
        // connection; the SFTP sessions are freed either way.
        const bool live = session && ssh_is_connected(session);
        for (auto &[id, s] : sftps) {
            for (auto &[h, f] : s.files)
                live ? (void)sftp_close(f) : (void)0;
            sftp_free(s.sftp);
        }
        sftps.clear();
        for (auto &[id, sh] : shells)
            freeChannel(*sh);
        shells.clear();
        if (event) {
            ssh_event_remove_fd(event, wakeFd);
            ssh_event_remove_session(event, session);
            ssh_event_free(event);
            event = nullptr;
        }
        int fd;
        {
            std::lock_guard lock(mutex);
            // Taken under the mutex, so requestStop cannot shut down a descriptor after it has
            // been closed here.
            fd = sockFd;
            sockFd = -1;
        }
        if (session) {
            // After a disconnect, libssh leaves a socket it was given open (while ssh_free
            // alone would close it): disconnecting always makes the socket ours to close, once.
            ssh_disconnect(session);
            ssh_free(session);
            session = nullptr;
        }
        if (fd >= 0)
            ::close(fd);
        // The closure holds a shared_ptr, so the Core stays alive until the UI has settled
        // everything, even after the I/O thread drops its reference.
        auto self = shared_from_this();
        postToUi([self, reason] {
            self->closeReason = reason;
            // Only shell states still alive on the UI side are resolved.
            for (auto &w : self->shellStates)
                if (auto s = w.lock())
                    s->done.resolve();
            // An authenticated() that is still waiting, for instance because the handshake never
            // ran, fails with the close reason as an aborted error.
            self->authDone.reject(
                std::make_exception_ptr(SshError(SshError::Kind::aborted, reason)));
            self->closedDone.resolve();
        });
    }

    // Tries each resolved address in turn with a non-blocking connect. Each wait watches both the
    // socket and the wake fd, so a stop ends it; the first address that connects becomes sockFd.
    void connectSocket(const QString &host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const QByteArray service = QByteArray::number(port);
        const int gai = getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
        if (gai != 0)
            throw SshError(SshError::Kind::protocol, fromUtf8(gai_strerror(gai)));
        // Frees the address list on every exit, including the throws below.
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
        // Reported when every address fails; each failure overwrites it, so the caller sees the
        // last one.
        QString lastError = QStringLiteral("no address");
        for (addrinfo *a = found; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    a->ai_protocol);
            if (fd < 0) {
                lastError = fromUtf8(strerror(errno));
                continue;
            }
            int error = 0;
            // A non-blocking connect normally returns EINPROGRESS; the result is read from
            // SO_ERROR once the socket is ready.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                error = errno;
                if (error == EINPROGRESS) {
                    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
                    for (;;) {
                        ::poll(p, 2, -1);
                        // Every wake is checked for stop. A wake without stop, such as a new post,
                        // is drained and the wait goes on.
                        if (stopRequested()) {
                            ::close(fd);
                            throw SshError(SshError::Kind::aborted, QStringLiteral("cancelled"));
                        }
                        // POLLOUT, POLLERR or POLLHUP on the socket all end the wait, and SO_ERROR
                        // then tells them apart.
                        if (p[0].revents)
                            break;
                        drainWake();
                    }
                    socklen_t len = sizeof error;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                }
            }
            if (error != 0) {
                lastError = fromUtf8(strerror(error));
                ::close(fd);
                continue;
            }
            // libssh sets TCP_NODELAY only on sockets it opens itself; without it every
            // request/response exchange (SFTP writes, keystroke echo) waits on Nagle.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Published under the mutex so requestStop can shut it down from the UI thread.
            std::lock_guard lock(mutex);
            sockFd = fd;
            return;
        }
        throw SshError(SshError::Kind::protocol, lastError);
    }

    // Builds the error for a failed libssh step as "step: libssh error". It is classed as aborted
    // when a stop was asked or the session is closed, so a cancelled connection is not reported as
    // a protocol error.
    SshError failure(const char *step) {
        const QString text =
            QStringLiteral("%1: %2").arg(QLatin1String(step), fromUtf8(ssh_get_error(session)));
        const int status = ssh_get_status(session);
        if (stopRequested() || (status & (SSH_CLOSED | SSH_CLOSED_ERROR)) ||
            !ssh_is_connected(session))
            return SshError(SshError::Kind::aborted, text);
        return SshError(SshError::Kind::protocol, text);
    }

    // Any option libssh rejects ends the handshake with libssh's own message.
    void setOption(ssh_options_e option, const void *value) {
        if (ssh_options_set(session, option, value) != SSH_OK)
            throw SshError(SshError::Kind::protocol, fromUtf8(ssh_get_error(session)));
    }

    // The first command SshClient posts. It creates the session on the already-connected socket,
    // negotiates keys, asks the UI about the host key and authenticates; only then does it create
    // the event state that pump needs.
    void handshake(const QString &username, const SshClient::Credentials &credentials) {
        session = ssh_new();
        if (!session)
            throw SshError(SshError::Kind::protocol, QStringLiteral("ssh_new failed"));
        int fd;
        {
            std::lock_guard lock(mutex);
            fd = sockFd;
        }
        const int no = 0;
        const int yes = 1;
        const QByteArray user = username.toUtf8();
        // libssh works on the socket connectSocket opened instead of connecting by itself.
        setOption(SSH_OPTIONS_FD, &fd);
        setOption(SSH_OPTIONS_HOST, "peer");
        setOption(SSH_OPTIONS_USER, user.constData());
        // Trust is decided by our own store: no ssh_config, no known_hosts file (either would
        // also reorder or override the lists below).
        setOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        setOption(SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        setOption(SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
        setOption(SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange);
        setOption(SSH_OPTIONS_HOSTKEYS, kHostKeys);
        setOption(SSH_OPTIONS_CIPHERS_C_S, kCiphers);
        setOption(SSH_OPTIONS_CIPHERS_S_C, kCiphers);
        setOption(SSH_OPTIONS_HMAC_C_S, kMacs);
        setOption(SSH_OPTIONS_HMAC_S_C, kMacs);
        setOption(SSH_OPTIONS_COMPRESSION, "no");
        // Without it request/response SFTP crawls (the socket above has it already).
        setOption(SSH_OPTIONS_NODELAY, &yes);
        // libssh counts packets into this struct; keepAlive compares its in and out counts.
        ssh_set_counters(session, nullptr, &packets);

        // The "Negotiated" line is logged at debug level; only during the key exchange.
        ssh_set_log_level(SSH_LOG_DEBUG);
        const int rc = ssh_connect(session);
        // Logging goes back off whether or not the connect worked.
        ssh_set_log_level(SSH_LOG_NOLOG);
        if (rc != SSH_OK)
            throw failure("key exchange");

        // The signature was checked by ssh_connect; now the user's trust.
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(session, &key) != SSH_OK)
            throw failure("host key");
        unsigned char *hash = nullptr;
        size_t hashLength = 0;
        // The UI check receives the MD5 of the server key together with the algorithm name.
        const int hrc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_MD5, &hash, &hashLength);
        // Prefers the name taken from the log line, falling back to the key's type name when that
        // line was not seen.
        QString algorithm = negotiatedHostKey;
        if (algorithm.isEmpty())
            algorithm = fromUtf8(ssh_key_type_to_char(ssh_key_type(key)));
        // The key is freed before any throw below, on both paths.
        ssh_key_free(key);
        if (hrc != SSH_OK)
            throw failure("host key");
        // Copied into a QByteArray before libssh's hash buffer is released.
        const QByteArray md5(reinterpret_cast<const char *>(hash), qsizetype(hashLength));
        ssh_clean_pubkey_hash(&hash);
        if (!askHostKey(algorithm, md5))
            throw SshError(SshError::Kind::hostKeyRejected, QStringLiteral("host key not trusted"));

        authenticate(credentials);

        // Created only now, so until authentication pump keeps waiting on the wake fd alone.
        event = ssh_event_new();
        ssh_event_add_session(event, session);
        ssh_event_add_fd(event, wakeFd, POLLIN, &Core::onWake, this);
        nextKeepAlive = Clock::now() + options.keepAliveInterval;
        lastInPackets = packets.in_packets;
        // Set last. From here, requestStop(false) leaves the socket alone and the loop ends
        // gracefully.
        authenticatedFlag = true;
    }

    // Blocks the I/O thread until the UI-side coroutine answers or a stop arrives. The answer is
    // reset first, so a value from an earlier ask cannot satisfy this wait.
    bool askHostKey(const QString &algorithm, const QByteArray &md5) {
        {
            std::lock_guard lock(mutex);
            hostKeyAnswer.reset();
        }
        auto self = shared_from_this();
        postToUi([self, algorithm, md5] { runHostKeyCheck(self, algorithm, md5); });
        std::unique_lock lock(mutex);
        // requestStop notifies cv, so closing during the prompt ends this wait.
        cv.wait(lock, [this] { return stop || hostKeyAnswer.has_value(); });
        if (stop)
            throw SshError(SshError::Kind::aborted,
                           QStringLiteral("closed while the host key was being checked"));
        if (*hostKeyAnswer < 0)
            throw SshError(SshError::Kind::protocol, hostKeyError);
        return *hostKeyAnswer == 1;
    }

    // Runs on the UI thread. A missing check answers 0; an exception answers -1 with its text,
    // which askHostKey turns into a protocol error.
    static QCoro::Task<void> runHostKeyCheck(std::shared_ptr<Core> self, QString algorithm,
                                             QByteArray md5) {
        int answer = 0;
        QString error;
        try {
            if (self->hostKeyCheck)
                answer = (co_await self->hostKeyCheck(algorithm, md5)) ? 1 : 0;
        } catch (const std::exception &e) {
            answer = -1;
            error = fromUtf8(e.what());
        } catch (...) {
            answer = -1;
            error = QStringLiteral("host-key check failed");
        }
        self->setHostKeyAnswer(answer, error);
    }

    // Tries the given credentials, then the "none" method. SSH_AUTH_ERROR throws at once, any
    // other non-success result moves on to the next attempt, and when nothing succeeds the result
    // is authenticationRefused.
    void authenticate(const SshClient::Credentials &credentials) {
        auto check = [this](int rc, const char *step) {
            if (rc == SSH_AUTH_SUCCESS)
                return true;
            if (rc == SSH_AUTH_ERROR)
                throw failure(step);
            return false;
        };
        if (const auto *keys = std::get_if<std::shared_ptr<SshKeyPairs>>(&credentials)) {
            // Keys are tried in order; the first one accepted ends authentication.
            for (void *k : (*keys)->keys())
                if (check(ssh_userauth_publickey(session, nullptr, static_cast<ssh_key>(k)),
                          "publickey"))
                    return;
        } else if (const auto *password = std::get_if<PasswordSupplier>(&credentials)) {
            // The supplier is called here, on the I/O thread, and only when password credentials
            // were given.
            const QByteArray pw = (*password)().toUtf8();
            if (check(ssh_userauth_password(session, nullptr, pw.constData()), "password"))
                return;
        }
        // Also reached when no key or password was accepted.
        if (check(ssh_userauth_none(session, nullptr), "none"))
            return;
        throw SshError(SshError::Kind::authenticationRefused,
                       QStringLiteral("authentication refused"));
    }

    // ---- shells
    static int onChannelData(ssh_session, ssh_channel, void *data, uint32_t len, int isStderr,
                             void *userdata) {
        // Called by libssh from inside ssh_event_dopoll, on the I/O thread.
        auto *shell = static_cast<Shell *>(userdata);
        // Copied into a QByteArray, which the posted closure carries to the UI thread.
        const QByteArray chunk(static_cast<const char *>(data), qsizetype(len));
        auto state = shell->state;
        const bool err = isStderr != 0;
        postToUi([state, chunk, err] { state->deliver(err, chunk); });
        // Returning len reports every byte as consumed.
        return int(len);
    }

    static void onChannelClose(ssh_session, ssh_channel, void *userdata) {
        auto *shell = static_cast<Shell *>(userdata);
        // Only marks the shell; the channel is freed in pump after ssh_event_dopoll returns.
        shell->remoteClosed = true;
        auto state = shell->state;
        postToUi([state] { state->done.resolve(); });
    }

    // Channel window and packet size are fixed inside libssh 0.10 (window 64000 growing to
    // 1,280,000 bytes, packets of 32 KiB); it has no option for the 2 MiB window we would ask.
    int openShell(const QByteArray &term, int columns, int rows,
                  std::shared_ptr<ShellState> state) {
        // The Shell lives on the heap at a fixed address, which the callbacks' userdata points to.
        auto shell = std::make_unique<Shell>();
        shell->state = std::move(state);
        shell->channel = ssh_channel_new(session);
        if (!shell->channel)
            throw failure("channel");
        // Frees the half-set-up channel and returns the error, so every later failure throws with
        // the channel released.
        auto fail = [&](const char *step) {
            SshError e = failure(step);
            freeChannel(*shell);
            return e;
        };
        if (ssh_channel_open_session(shell->channel) != SSH_OK)
            throw fail("open session");
        // Callbacks are installed before the pty and shell requests, so output from the shell's
        // start reaches onChannelData.
        ssh_callbacks_init(&shell->callbacks);
        shell->callbacks.userdata = shell.get();
        shell->callbacks.channel_data_function = &Core::onChannelData;
        shell->callbacks.channel_close_function = &Core::onChannelClose;
        ssh_set_channel_callbacks(shell->channel, &shell->callbacks);
        // libssh 0.10 has no public call taking modes: it copies those of the process's own
        // standard input when that is a terminal, so a desktop launch sends empty modes.
        if (ssh_channel_request_pty_size(shell->channel, term.constData(), columns, rows) != SSH_OK)
            throw fail("pty-req");
        if (ssh_channel_request_shell(shell->channel) != SSH_OK)
            throw fail("shell");
        // Ids only grow, so a closed shell's id is never given to a new one.
        const int id = nextShell++;
        shells.emplace(id, std::move(shell));
        return id;
    }

    // libssh keeps a channel closed on our side until the peer's close arrives, and calls its
    // callbacks until then: they must not reach a Shell that is gone.
    static void freeChannel(Shell &shell) {
        // Callers are pump, teardown, failures in openShell, and SshShell::close.
        ssh_remove_channel_callbacks(shell.channel, &shell.callbacks);
        ssh_channel_free(shell.channel);
    }

    // Returns null for unknown ids and for shells the peer closed that pump has not freed yet, so
    // write and resize drop their work in those cases.
    Shell *shell(int id) {
        auto it = shells.find(id);
        return it == shells.end() || it->second->remoteClosed ? nullptr : it->second.get();
    }

    // ---- SFTP
    // Closes an SFTP session's open files and the session itself, if it is still there.
    void freeSftp(int id) {
        auto it = sftps.find(id);
        if (it == sftps.end())
            return;
        for (auto &[h, f] : it->second.files)
            sftp_close(f);
        sftp_free(it->second.sftp);
        sftps.erase(it);
    }

    // Every SFTP job looks its session up through here, so one used after close fails with a
    // closed error.
    Sftp &sftpOf(int id) {
        auto it = sftps.find(id);
        if (it == sftps.end())
            throw SshError(SshError::Kind::closed, QStringLiteral("SFTP session closed"));
        return it->second;
    }

    // The status of the last failed request, or a connection error when there was none.
    [[noreturn]] void throwSftp(sftp_session sftp) {
        // sftp_get_error holds the server status of the last request; SSH_FX_OK means the failure
        // carried no SFTP status.
        const int code = sftp_get_error(sftp);
        QString message = fromUtf8(ssh_get_error(session));
        static const QString serverPrefix = QStringLiteral("SFTP server: ");
        // The prefix libssh adds to server messages is stripped, so the message reads as the
        // server sent it.
        if (message.startsWith(serverPrefix))
            message = message.mid(serverPrefix.size());
        if (code != SSH_FX_OK)
            throw SftpStatusError(code, message);
        // With no status, the error is classed as closed if the session has died, and as a
        // protocol error otherwise.
        throw SshError(alive() ? SshError::Kind::protocol : SshError::Kind::closed, message);
    }

    // Copies only the fields whose flags say the server sent them; the others keep SftpAttributes'
    // defaults.
    static SftpAttributes attributesOf(sftp_attributes a) {
        SftpAttributes r;
        if (a->flags & SSH_FILEXFER_ATTR_SIZE)
            r.size = a->size;
        if (a->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
            r.permissions = a->permissions;
        if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
            r.modifiedAt = a->mtime;
        return r;
    }

    // Advances each download once per pump turn. A download that throws is drained, closed and
    // failed; one that finishes is closed and reported; both are removed from the list.
    void stepDownloads() {
        for (auto it = downloads.begin(); it != downloads.end();) {
            Download &d = **it;
            bool finished = false;
            try {
                finished = stepDownload(d);
            } catch (...) {
                // Collects the outstanding replies before the file is closed.
                drain(d);
                sftp_close(d.file);
                d.onError(std::current_exception());
                it = downloads.erase(it);
                continue;
            }
            if (finished) {
                sftp_close(d.file);
                d.onDone(d.received);
                it = downloads.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Reads and discards each outstanding reply into the shared buffer, ignoring results and
    // errors.
    void drain(Download &d) {
        for (const Read &r : d.inflight)
            sftp_async_read(d.file, readBuffer.data(), r.length, r.id);
        d.inflight.clear();
    }

    // Each turn first tops requests up to kReadDepth, then consumes up to kReadsPerSlice replies
    // in request order. Example: a 100 KiB file gets two requests, 65536 bytes at 0 and 36864 at
    // 65536; both are consumed in one turn, which finishes with received = 102400.
    bool stepDownload(Download &d) {
        Sftp &s = sftpOf(d.sftpId);
        // A zero-size file requests nothing and finishes on its first step.
        while (!d.eof && int(d.inflight.size()) < kReadDepth && d.next < d.size) {
            const uint32_t length = uint32_t(std::min<uint64_t>(kReadChunk, d.size - d.next));
            const int id = sftp_async_read_begin(d.file, length);
            if (id < 0)
                throwSftp(s.sftp);
            d.inflight.push_back({uint32_t(id), length, d.next});
            d.next += length;
        }
        for (int n = 0; n < kReadsPerSlice && !d.inflight.empty(); ++n) {
            // Replies are consumed in request order, so the sink receives bytes in file order.
            const Read r = d.inflight.front();
            d.inflight.pop_front();
            const int got = sftp_async_read(d.file, readBuffer.data(), r.length, r.id);
            if (got < 0)
                throwSftp(s.sftp);
            if (got == 0) { // the file shrank since it was measured
                d.eof = true;
                drain(d);
                break;
            }
            d.sink->write(QByteArrayView(readBuffer.constData(), got));
            d.received += uint64_t(got);
            // Example: asked for 65536 bytes at offset 0 and got 40000, so fillGap reads 40000 to
            // 65536 before the reply at 65536 is consumed.
            if (uint32_t(got) < r.length)
                fillGap(d, s, r.offset + uint64_t(got), r.offset + r.length);
        }
        // Called on every turn, even when nothing new arrived; onProgress coalesces what it posts.
        d.onProgress(d.received);
        // Done once no reply is outstanding and either EOF was seen or every byte up to size was
        // requested.
        return d.inflight.empty() && (d.eof || d.next >= d.size);
    }

    // A short reply in the middle of the file: read the rest of that range in order before
    // the replies already requested after it.
    void fillGap(Download &d, Sftp &s, uint64_t from, uint64_t to) {
        QByteArray buffer(kReadChunk, Qt::Uninitialized);
        // The blocking sftp_read reads from the file's current position, so the position moves to
        // the gap first and back afterwards to d.next, where the next pipelined request starts.
        sftp_seek64(d.file, from);
        while (from < to) {
            // to - from never exceeds kReadChunk, because a gap lies inside a single request.
            const ssize_t got = sftp_read(d.file, buffer.data(), size_t(to - from));
            if (got < 0)
                throwSftp(s.sftp);
            if (got == 0) {
                d.eof = true;
                break;
            }
            d.sink->write(QByteArrayView(buffer.constData(), got));
            d.received += uint64_t(got);
            from += uint64_t(got);
        }
        sftp_seek64(d.file, d.next);
    }
};

// Value slot plus completion: the posted closure fills value on the UI thread just before
// resolving done.
template <typename T> struct Reply {
    async::Completion done;
    std::optional<T> value;
};

// Relies on value being set whenever done resolves, which call ensures.
template <typename T> QCoro::Task<T> awaitReply(std::shared_ptr<Reply<T>> reply) {
    co_await reply->done;
    co_return std::move(*reply->value);
}

// Runs fn on the I/O thread and hands its result (or failure) back on the UI thread. Not a
// coroutine itself: the function object is moved into the command at once (g++ 12 destroys
// lambda temporaries passed by value to coroutines twice).
template <typename T, typename F> QCoro::Task<T> call(const std::shared_ptr<Core> &core, F &&fn) {
    // Shared by the run and cancel closures; whichever one fires settles it on the UI thread.
    auto reply = std::make_shared<Reply<T>>();
    core->post(Command{[reply, fn = std::forward<F>(fn)]() mutable {
                           try {
                               // Runs on the I/O thread; a throw from fn becomes the rejection
                               // below.
                               T value = fn();
                               postToUi([reply, value]() {
                                   reply->value = value;
                                   reply->done.resolve();
                               });
                           } catch (...) {
                               const auto error = std::current_exception();
                               postToUi([reply, error] { reply->done.reject(error); });
                           }
                       },
                       [reply](const QString &reason) {
                           postToUi([reply, reason] {
                               reply->done.reject(std::make_exception_ptr(
                                   SshError(SshError::Kind::closed, reason)));
                           });
                       }});
    return awaitReply<T>(std::move(reply));
}

} // namespace detail

using detail::Core;

// ---------------------------------------------------------------- keys

SshKeyPairs SshKeyPairs::fromPem(const QString &pem, const std::optional<QString> &passphrase) {
    // Needed even when no connection has started yet.
    initLibssh();
    SshKeyPairs pairs;
    ssh_key key = nullptr;
    const QByteArray text = pem.toUtf8();
    // Never NULL: for an encrypted key OpenSSL would then prompt on the process's terminal.
    const QByteArray pass = passphrase.value_or(QString()).toUtf8();
    // Imports one private key; an SSH_OK result with a null key also counts as failure. The
    // returned pairs then owns the key.
    if (ssh_pki_import_privkey_base64(text.constData(), pass.constData(), nullptr, nullptr, &key) !=
            SSH_OK ||
        !key)
        throw SshError(SshError::Kind::protocol,
                       QStringLiteral("not a private key, or wrong passphrase"));
    pairs.m_keys.push_back(key);
    return pairs;
}

// Frees every key this object holds; a moved-from object holds none.
SshKeyPairs::~SshKeyPairs() {
    for (void *k : m_keys)
        ssh_key_free(static_cast<ssh_key>(k));
}

// Clearing the source means its destructor frees nothing.
SshKeyPairs::SshKeyPairs(SshKeyPairs &&other) noexcept : m_keys(std::move(other.m_keys)) {
    other.m_keys.clear();
}

SshKeyPairs &SshKeyPairs::operator=(SshKeyPairs &&other) noexcept {
    // Swapping hands this object's old keys to other, whose destructor then frees them.
    std::swap(m_keys, other.m_keys);
    return *this;
}

// ---------------------------------------------------------------- socket

QCoro::Task<std::unique_ptr<SshSocket>> SshSocket::connect(QString host, int port) {
    // The Core and its thread start before anything can fail, so the failure path below has to
    // stop them.
    auto core = Core::start();
    std::exception_ptr error;
    try {
        auto job = [core, host, port] {
            core->connectSocket(host, port);
            return Unit{};
        };
        // connectSocket runs as the first command on the new I/O thread.
        co_await detail::call<Unit>(core, std::move(job));
    } catch (...) {
        error = std::current_exception();
    }
    // On failure, the Core is stopped abruptly before the error is rethrown; its thread then runs
    // teardown.
    if (error) {
        core->requestStop(true);
        std::rethrow_exception(error);
    }
    // On success, the running Core goes to the socket, and SshClient later takes it over.
    co_return std::unique_ptr<SshSocket>(new SshSocket(core));
}

// A socket never handed to SshClient stops its thread abruptly. After the hand-over, m_core is
// empty and this does nothing.
SshSocket::~SshSocket() {
    if (m_core)
        m_core->requestStop(true);
}

// ---------------------------------------------------------------- client

SshClient::SshClient(std::unique_ptr<SshSocket> socket, QString username, HostKeyCheck hostKeyCheck,
                     Credentials credentials, SshClientOptions options)
    : m_core(std::exchange(socket->m_core, {})) {
    // Set on the UI thread before the handshake is queued; runHostKeyCheck reads it on the UI
    // thread too.
    m_core->hostKeyCheck = std::move(hostKeyCheck);
    auto core = m_core;
    // The handshake runs as a queued command. Success resolves authDone; failure rejects it and
    // sets stop, so run leaves its loop right after this batch.
    core->post(detail::Command{[core, username, credentials, options] {
                                   core->options = options;
                                   try {
                                       core->handshake(username, credentials);
                                       postToUi([core] { core->authDone.resolve(); });
                                   } catch (...) {
                                       const auto error = std::current_exception();
                                       postToUi([core, error] { core->authDone.reject(error); });
                                       std::lock_guard lock(core->mutex);
                                       // No wake is needed, since run checks stop right after the
                                       // batch.
                                       core->stop = true;
                                   }
                               },
                               [core](const QString &reason) {
                                   // Reached only when the Core had already finished, or stopped
                                   // before this command ran.
                                   postToUi([core, reason] {
                                       core->authDone.reject(std::make_exception_ptr(
                                           SshError(SshError::Kind::aborted, reason)));
                                   });
                               }});
}

// Graceful: once authenticated, teardown disconnects from the peer; before that, requestStop shuts
// the socket down.
SshClient::~SshClient() {
    if (m_core)
        m_core->requestStop(false);
}

// Copying m_core keeps the Core alive in the coroutine frame even if the client is destroyed while
// it waits.
QCoro::Task<void> SshClient::authenticated() {
    auto core = m_core;
    co_await core->authDone;
}

QCoro::Task<std::unique_ptr<SshShell>> SshClient::openShell(QString terminalType, int columns,
                                                            int rows) {
    auto core = m_core;
    auto state = std::make_shared<detail::ShellState>();
    // Registered on the UI thread before the command is queued, so teardown's closure resolves
    // this shell's done even if the open never runs.
    core->shellStates.push_back(state);
    // No init-captures in lambdas inside coroutines: g++ 12 destroys them twice.
    const QByteArray term = terminalType.toUtf8();
    auto open = [core, term, columns, rows, state] {
        return core->openShell(term, columns, rows, state);
    };
    // The number is the shell's id in the I/O thread's shells map.
    const int id = co_await detail::call<int>(core, std::move(open));
    // The I/O side knows the shell by this number.
    auto shell = std::unique_ptr<SshShell>(new SshShell(core, state));
    shell->m_id = id;
    co_return shell;
}

QCoro::Task<std::unique_ptr<SftpClient>> SshClient::openSftp() {
    auto core = m_core;
    auto job = [core] {
        // Runs on the I/O thread; the SFTP channel is opened on the connection's session.
        sftp_session s = sftp_new(core->session);
        if (!s)
            throw core->failure("sftp channel");
        if (sftp_init(s) != SSH_OK) {
            SshError e = core->failure("sftp init");
            // The half-set-up session is freed before rethrowing.
            sftp_free(s);
            throw e;
        }
        // Registered only after sftp_init succeeded.
        const int id = core->nextSftp++;
        core->sftps[id].sftp = s;
        return id;
    };
    const int id = co_await detail::call<int>(core, std::move(job));
    co_return std::unique_ptr<SftpClient>(new SftpClient(core, id));
}

QCoro::Task<void> SshClient::close() {
    auto core = m_core;
    // Graceful stop; closedDone resolves once teardown's closure has run on the UI thread.
    core->requestStop(false);
    co_await core->closedDone;
}

// Abrupt: the socket is shut down at once, even after authentication.
void SshClient::abort() {
    m_core->requestStop(true);
}

QCoro::Task<void> SshClient::closed() {
    auto core = m_core;
    co_await core->closedDone;
}

// True once teardown's closure has resolved closedDone, which happens after closeReason is set.
bool SshClient::isClosed() const {
    return m_core->closedDone.isSettled();
}

// Empty until the connection has closed.
QString SshClient::closeReason() const {
    return m_core->closeReason;
}

// ---------------------------------------------------------------- shell

SshShell::SshShell(std::shared_ptr<Core> core, std::shared_ptr<detail::ShellState> state)
    : m_core(std::move(core)), m_state(std::move(state)) {}

SshShell::~SshShell() = default;

// Fire-and-forget: the whole buffer goes to one ssh_channel_write, its result is not reported
// back, and a gone shell or finished Core drops the bytes.
void SshShell::write(const QByteArray &bytes) {
    auto core = m_core;
    // m_id is set by openShell after construction, so it is read here, when the call is made.
    const int id = m_id;
    core->post({[core, id, bytes] {
                    if (auto *s = core->shell(id))
                        ssh_channel_write(s->channel, bytes.constData(), uint32_t(bytes.size()));
                },
                [](const QString &) {}});
}

// Delivered like write: dropped silently when the shell is gone or the Core has finished.
void SshShell::resize(int columns, int rows) {
    auto core = m_core;
    const int id = m_id;
    core->post({[core, id, columns, rows] {
                    if (auto *s = core->shell(id))
                        ssh_channel_change_pty_size(s->channel, columns, rows);
                },
                [](const QString &) {}});
}

namespace {
// Runs on the UI thread. The first handler on a stream receives every buffered chunk in arrival
// order, and only that handler does; later subscribers see only later chunks.
async::Subscription subscribe(const std::shared_ptr<detail::ShellState> &state, bool isStderr,
                              SshShell::ChunkHandler handler) {
    auto &stream = isStderr ? state->err : state->out;
    const int id = state->nextHandler++;
    stream.handlers.emplace(id, handler);
    if (!stream.everBound) {
        stream.everBound = true;
        // exchange empties pending first, so the buffered chunks are handed over once.
        const auto pending = std::exchange(stream.pending, {});
        for (const auto &chunk : pending)
            handler(chunk);
    }
    // The Subscription holds only a weak reference, so it neither keeps the state alive nor
    // touches it once it is gone.
    std::weak_ptr<detail::ShellState> weak = state;
    return async::Subscription([weak, isStderr, id] {
        if (auto s = weak.lock())
            (isStderr ? s->err : s->out).handlers.erase(id);
    });
}
} // namespace

async::Subscription SshShell::onStdout(ChunkHandler handler) {
    return subscribe(m_state, false, std::move(handler));
}

async::Subscription SshShell::onStderr(ChunkHandler handler) {
    return subscribe(m_state, true, std::move(handler));
}

// Copying m_state keeps it alive in the coroutine frame while waiting.
QCoro::Task<void> SshShell::done() {
    auto state = m_state;
    co_await state->done;
}

// Closes our side, frees the channel and resolves done on the UI thread. done still resolves when
// the shell is already gone or the Core has finished.
void SshShell::close() {
    auto core = m_core;
    auto state = m_state;
    const int id = m_id;
    core->post({[core, id, state] {
                    auto it = core->shells.find(id);
                    if (it != core->shells.end()) {
                        // The close is sent before freeChannel removes the callbacks, so
                        // onChannelClose never reaches this Shell afterwards.
                        ssh_channel_close(it->second->channel);
                        core->freeChannel(*it->second);
                        core->shells.erase(it);
                    }
                    postToUi([state] { state->done.resolve(); });
                },
                [state](const QString &) { postToUi([state] { state->done.resolve(); }); }});
}

// ---------------------------------------------------------------- SFTP

SftpClient::~SftpClient() {
    // After close(), freeing is already queued. Otherwise it is queued here without waiting, and a
    // finished connection leaves it to teardown.
    if (m_closed)
        return;
    auto core = m_core;
    const int id = m_id;
    core->post({[core, id] { core->freeSftp(id); }, [](const QString &) {}});
}

QCoro::Task<QList<SftpName>> SftpClient::list(QString path) {
    auto core = m_core;
    const int id = m_id;
    // Reads the whole directory in one command on the I/O thread, keeping entries in the order the
    // server returns them.
    auto job = [core, id, path] {
        sftp_session s = core->sftpOf(id).sftp;
        sftp_dir dir = sftp_opendir(s, path.toUtf8().constData());
        if (!dir)
            core->throwSftp(s);
        QList<SftpName> names;
        while (sftp_attributes a = sftp_readdir(s, dir)) {
            names.append({fromUtf8(a->name), Core::attributesOf(a)});
            sftp_attributes_free(a);
        }
        // sftp_readdir returns null both at the end and on error; sftp_dir_eof tells the two
        // apart.
        const bool complete = sftp_dir_eof(dir);
        if (!complete) {
            const int code = sftp_get_error(s);
            const QString message = fromUtf8(ssh_get_error(core->session));
            // The directory is closed only after the error code and message were read, so closing
            // cannot overwrite them.
            sftp_closedir(dir);
            if (code != SSH_FX_OK)
                throw SftpStatusError(code, message);
            throw SshError(SshError::Kind::protocol, message);
        }
        sftp_closedir(dir);
        return names;
    };
    co_return co_await detail::call<QList<SftpName>>(core, std::move(job));
}

QCoro::Task<SftpAttributes> SftpClient::stat(QString path) {
    auto core = m_core;
    const int id = m_id;
    // One blocking request on the I/O thread; a failure becomes SftpStatusError or SshError
    // through throwSftp.
    auto job = [core, id, path] {
        sftp_session s = core->sftpOf(id).sftp;
        sftp_attributes a = sftp_stat(s, path.toUtf8().constData());
        if (!a)
            core->throwSftp(s);
        SftpAttributes r = Core::attributesOf(a);
        sftp_attributes_free(a);
        return r;
    };
    co_return co_await detail::call<SftpAttributes>(core, std::move(job));
}

// Unlike call, the command only opens the file and registers a Download. pump then streams it, and
// onDone or onError settles reply later; the result is the byte count written to the sink.
QCoro::Task<quint64> SftpClient::download(QString path, std::shared_ptr<SftpSink> sink,
                                          Progress progress) {
    auto core = m_core;
    const int id = m_id;
    struct Reply {
        async::Completion done;
        quint64 total = 0;
        // Progress reports coalesce: at most one waits in the UI queue at a time.
        std::atomic<quint64> latest{0};
        std::atomic<bool> queued{false};
    };
    auto reply = std::make_shared<Reply>();
    core->post({[core, id, path, sink, progress, reply] {
                    try {
                        sftp_session s = core->sftpOf(id).sftp;
                        sftp_file file = sftp_open(s, path.toUtf8().constData(), O_RDONLY, 0);
                        if (!file)
                            core->throwSftp(s);
                        // The size is measured once: a file that grows later is read only up to
                        // it, and one that shrinks ends at the EOF reply.
                        sftp_attributes a = sftp_fstat(file);
                        if (!a) {
                            // throwSftp's exception is caught into an exception_ptr, so the file
                            // is closed before the error propagates.
                            std::exception_ptr failure;
                            try {
                                core->throwSftp(s);
                            } catch (...) {
                                failure = std::current_exception();
                            }
                            sftp_close(file);
                            std::rethrow_exception(failure);
                        }
                        auto d = std::make_unique<Core::Download>();
                        d->sftpId = id;
                        d->file = file;
                        d->size = a->size;
                        sftp_attributes_free(a);
                        d->sink = sink;
                        // Called on the I/O thread every turn. Example: turns reporting 65536,
                        // 131072 and 196608 bytes before the UI runs queue one post, which reports
                        // 196608, because the flag is cleared before latest is read.
                        d->onProgress = [reply, progress](uint64_t bytes) {
                            if (!progress)
                                return;
                            reply->latest = bytes;
                            if (reply->queued.exchange(true))
                                return;
                            postToUi([reply, progress] {
                                reply->queued = false;
                                progress(reply->latest);
                            });
                        };
                        d->onDone = [reply, progress](uint64_t total) {
                            postToUi([reply, progress, total] {
                                // One last progress call with the total, unless reply was already
                                // settled.
                                if (progress && !reply->done.isSettled())
                                    progress(total);
                                reply->total = total;
                                reply->done.resolve();
                            });
                        };
                        d->onError = [reply](std::exception_ptr e) {
                            postToUi([reply, e] { reply->done.reject(e); });
                        };
                        // From here pump drives the download, and the closures above report
                        // through reply.
                        core->downloads.push_back(std::move(d));
                    } catch (...) {
                        const auto e = std::current_exception();
                        postToUi([reply, e] { reply->done.reject(e); });
                    }
                },
                [reply](const QString &reason) {
                    postToUi([reply, reason] {
                        reply->done.reject(
                            std::make_exception_ptr(SshError(SshError::Kind::closed, reason)));
                    });
                }});
    co_await reply->done;
    co_return reply->total;
}

QCoro::Task<int> SftpClient::open(QString path, quint32 flags, quint32 mode) {
    auto core = m_core;
    const int id = m_id;
    // Maps the sftp_flags bits to open flags. Read with write gives O_RDWR, write alone O_WRONLY,
    // anything else O_RDONLY, and append, create, truncate and exclusive are added on top.
    auto job = [core, id, path, flags, mode] {
        auto &s = core->sftpOf(id);
        int access = O_RDONLY;
        if ((flags & sftp_flags::read) && (flags & sftp_flags::write))
            access = O_RDWR;
        else if (flags & sftp_flags::write)
            access = O_WRONLY;
        if (flags & sftp_flags::append)
            access |= O_APPEND;
        if (flags & sftp_flags::create)
            access |= O_CREAT;
        if (flags & sftp_flags::truncate)
            access |= O_TRUNC;
        if (flags & sftp_flags::exclusive)
            access |= O_EXCL;
        sftp_file f = sftp_open(s.sftp, path.toUtf8().constData(), access, mode_t(mode));
        if (!f)
            core->throwSftp(s.sftp);
        // Handles count up from 1 and are never reused within one SFTP session.
        const int handle = s.nextHandle++;
        s.files.emplace(handle, f);
        return handle;
    };
    co_return co_await detail::call<int>(core, std::move(job));
}

QCoro::Task<void> SftpClient::write(int handle, QByteArray bytes, quint64 offset) {
    auto core = m_core;
    const int id = m_id;
    // Seeks once, then writes in kWritePiece slices. Example: 150000 bytes go out as 65536, 65536
    // and 18928.
    auto job = [core, id, handle, bytes, offset] {
        auto &s = core->sftpOf(id);
        auto it = s.files.find(handle);
        if (it == s.files.end())
            throw SshError(SshError::Kind::closed, QStringLiteral("file not open"));
        if (sftp_seek64(it->second, offset) < 0)
            core->throwSftp(s.sftp);
        for (qsizetype at = 0; at < bytes.size(); at += kWritePiece) {
            const qsizetype n = std::min(kWritePiece, bytes.size() - at);
            // A short write counts as a failure.
            if (sftp_write(it->second, bytes.constData() + at, size_t(n)) != ssize_t(n))
                core->throwSftp(s.sftp);
        }
        return Unit{};
    };
    co_await detail::call<Unit>(core, std::move(job));
}

QCoro::Task<void> SftpClient::closeFile(int handle) {
    auto core = m_core;
    const int id = m_id;
    // Unknown handles are a no-op. The handle leaves the map before sftp_close, so it is gone even
    // when closing fails.
    auto job = [core, id, handle] {
        auto &s = core->sftpOf(id);
        auto it = s.files.find(handle);
        if (it == s.files.end())
            return Unit{};
        sftp_file f = it->second;
        s.files.erase(it);
        if (sftp_close(f) != SSH_NO_ERROR)
            core->throwSftp(s.sftp);
        return Unit{};
    };
    co_await detail::call<Unit>(core, std::move(job));
}

// A second call returns at once, and the destructor then queues nothing.
QCoro::Task<void> SftpClient::close() {
    if (m_closed)
        co_return;
    m_closed = true;
    auto core = m_core;
    const int id = m_id;
    auto job = [core, id] {
        core->freeSftp(id);
        return Unit{};
    };
    co_await detail::call<Unit>(core, std::move(job));
}

// Asks every live connection to stop gracefully, then waits up to timeout for all I/O threads to
// deregister, returning whether they did. The shared_ptrs are dropped before waiting, so this
// function keeps no Core alive while threads finish.
bool finishIoThreads(std::chrono::milliseconds timeout) {
    detail::IoThreads &threads = detail::ioThreads();
    std::vector<std::shared_ptr<detail::Core>> live;
    {
        std::lock_guard lock(threads.mutex);
        for (const auto &w : threads.running)
            if (auto core = w.lock())
                live.push_back(std::move(core));
    }
    for (const auto &core : live)
        core->requestStop(false);
    live.clear();
    std::unique_lock lock(threads.mutex);
    // The predicate is rechecked on each notify from ioThreadFinished, and at the deadline.
    return threads.done.wait_for(lock, timeout, [&] { return threads.running.empty(); });
}

} // namespace tessivar::ssh
