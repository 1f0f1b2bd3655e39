// Figures for the servers list: the filtered, grouped, ordered sections over 10,000
// servers, and the app's start to its first frame with 1,000 saved servers.
// `bench_servers --seed-demo DIR` only writes a few demo servers under DIR, and
// `bench_servers --seed-many DIR N` N generated ones (for looking at the app), and exits.
#include "core/async/wait_for.h"
#include "core/storage/box_store.h"
#include "features/servers/application/server_sections.h"
#include "features/servers/data/box_server_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessivar;
using namespace tessivar::servers;

namespace {

// Builds a deterministic server from its index alone, so every run and every seeded directory get
// the same data. The index is zero-padded to 12 digits to make a UUID-shaped id that is distinct
// per index. The host spreads the index over the last three octets; for example, i=70000 gives
// 10.1.17.112. The username is admin when i is divisible by 3. The group is left unset when i is
// divisible by 7, although the label still names one. Only every fourth server gets a
// last-connected time, with day capped at 28 so every month is valid.
Server makeServer(int i) {
    static const char *const groups[] = {"Production", "staging", "Maison", "lab", "clients"};
    Server s;
    s.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    s.label = QStringLiteral("srv-%1-%2").arg(groups[i % 5]).arg(i);
    s.color = 0xFF22E36B;
    s.host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
    s.username = i % 3 ? QStringLiteral("deploy") : QStringLiteral("admin");
    if (i % 7)
        s.group = QString::fromLatin1(groups[i % 5]);
    s.tags = {QStringLiteral("web"), QStringLiteral("tag%1").arg(i % 50)};
    s.createdAt = s.updatedAt = LocalDateTime::fromParts(2025, 1, 1);
    if (i % 4 == 0)
        s.lastConnectedAt = LocalDateTime::fromParts(2025, 1 + i % 12, 1 + i % 28, i % 24);
    return s;
}

// Sorts a copy, leaving the caller's vector untouched, and returns the element at size/2. For an
// even count that is the upper middle. For the 31 filter runs it is the 16th smallest.
double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the same filter 31 times on the same list and reports the median run in milliseconds, so
// one slow run does not move the figure.
double timeFilter(const QList<Server> &list, const QString &query) {
    std::vector<double> runs;
    for (int r = 0; r < 31; ++r) {
        QElapsedTimer t;
        t.start();
        // Only filterServers is inside the timed span; building the runs vector and the observable
        // check are not.
        const auto sections = filterServers(list, query);
        runs.push_back(t.nsecsElapsed() / 1e6);
        if (sections.size() > 1000) // keep the work observable
            std::puts("");
    }
    return medianMs(runs);
}

// The directory below a data home where seed writes the store. timeFirstFrame sets the launched
// app's XDG_DATA_HOME to that data home.
QString supportDir(const QString &dataHome) {
    return dataHome + QStringLiteral("/Tessivar/Tessivar SSH");
}

void seed(const QString &dataHome, const QList<Server> &servers) {
    // The directory is created before the store is initialised in it.
    QDir().mkpath(supportDir(dataHome));
    storage::BoxStore store;
    store.initialise(supportDir(dataHome));
    storage::Box *box = async::waitFor(store.openBox(QStringLiteral("servers")));
    BoxServerRepository repo(box, nullptr);
    // Each upsert is awaited in turn, so every server has been written before seed returns.
    for (const Server &s : servers)
        async::waitFor(repo.upsert(s));
}

// Five fixed servers for looking at the app. One has no group, and one label has non-ASCII
// letters, which is why labels are read as UTF-8 while the other fields are Latin-1. After the
// list is built, the second entry gets a non-default port and a last-connected time, and the third
// gets a MAC and broadcast address.
QList<Server> demoServers() {
    auto make = [](const char *id, const char *label, const char *host, const char *user,
                   std::optional<QString> group, std::uint32_t color) {
        Server s;
        s.id = QString::fromLatin1(id);
        s.label = QString::fromUtf8(label);
        s.host = QString::fromLatin1(host);
        s.username = QString::fromLatin1(user);
        s.group = std::move(group);
        s.color = color;
        s.createdAt = s.updatedAt = LocalDateTime::fromParts(2025, 1, 1);
        return s;
    };
    QList<Server> list = {
        make("6f1d2a34-5b6c-4d7e-8f90-a1b2c3d4e5f6", "web-01", "10.0.4.12", "deploy",
             QString("Production"), 0xFF22E36B),
        make("7a2e3b45-6c7d-4e8f-9a01-b2c3d4e5f6a7", "db-primary", "10.0.4.20", "postgres",
             QString("Production"), 0xFFFF5555),
        make("8b3f4c56-7d8e-4f90-8b12-c3d4e5f6a7b8", "nas-maison", "192.168.1.40", "admin",
             QString("Maison"), 0xFFF5A623),
        make("9c405d67-8e9f-4a01-9c23-d4e5f6a7b8c9", "raspberry-pi", "192.168.1.52", "pi",
             std::nullopt, 0xFF7FD0FF),
        make("ad516e78-9fa0-4b12-8d34-e5f6a7b8c9d0", "sauvegarde-été", "backup.example.lan", "root",
             QString("Maison"), 0xFFC77DFF),
    };
    list[1].port = 2222;
    list[1].lastConnectedAt = LocalDateTime::fromParts(2025, 5, 2, 10);
    list[2].macAddress = QStringLiteral("AA:BB:CC:DD:EE:FF");
    list[2].broadcastAddress = QStringLiteral("192.168.1.255");
    return list;
}

// Seeds 1,000 generated servers once into a temporary home, then launches the app `runs` times
// against it. Each launch is timed from start until the process exits. It returns the median in
// milliseconds, or -1 as soon as one launch fails. The temporary home is removed when the function
// returns.
double timeFirstFrame(const QString &app, int runs) {
    QTemporaryDir home;
    QList<Server> servers;
    for (int i = 0; i < 1000; ++i)
        servers.append(makeServer(i));
    seed(home.path() + QStringLiteral("/data"), servers);

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TESSIVAR_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        // Without a display the app is started on the offscreen platform, so the benchmark also
        // runs headless.
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(app, {});
        // A launch counts only if it exits within 30 s and printed "first-frame" on stdout.
        // Otherwise stderr is shown, the process is killed, and the remaining runs are skipped.
        if (!p.waitForFinished(30000) || !p.readAllStandardOutput().contains("first-frame")) {
            std::fprintf(stderr, "the app showed no first frame: %s\n",
                         p.readAllStandardError().constData());
            p.kill();
            return -1;
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return medianMs(times);
}

} // namespace

// The two seed modes write into the given directory and exit before any timing. For --seed-many, a
// count that is not a number converts to 0 and seeds no servers.
int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--seed-demo")) {
        seed(args[2], demoServers());
        return 0;
    }
    if (args.size() >= 4 && args[1] == QStringLiteral("--seed-many")) {
        QList<Server> servers;
        for (int i = 0; i < args[3].toInt(); ++i)
            servers.append(makeServer(i));
        seed(args[2], servers);
        return 0;
    }

    // The 10,000 servers are sorted the way the repository delivers them, so the filter sees the
    // same input order as in the app.
    QList<Server> list;
    for (int i = 0; i < 10000; ++i)
        list.append(makeServer(i));
    // The repository delivers the list sorted by lower-cased label.
    std::sort(list.begin(), list.end(), [](const Server &a, const Server &b) {
        return a.label.toLower() < b.label.toLower();
    });
    // Three cases: no query, a single letter that matches many labels, and a five-letter query.
    const double empty = timeFilter(list, {});
    const double one = timeFilter(list, QStringLiteral("p"));
    const double five = timeFilter(list, QStringLiteral("prod-"));
    std::printf("filter_10k_empty_ms=%.2f filter_10k_1letter_ms=%.2f filter_10k_5letter_ms=%.2f\n",
                empty, one, five);

    // The app binary is expected beside this benchmark's own executable.
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/tessivar-ssh");
    const double frame = timeFirstFrame(app, 5);
    // The headline filter figure is the slower of the two non-empty queries. A failed first-frame
    // run makes the exit status 1.
    std::printf("filter_10k_ms=%.2f first_frame_1k_ms=%.1f\n", std::max(one, five), frame);
    return frame < 0 ? 1 : 0;
}
