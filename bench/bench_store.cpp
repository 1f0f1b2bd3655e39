// Box store figures: opening a "servers" box of 10,000 servers, one list emission of the
// server repository after a change, and settings puts per second (compactions included).
#include "core/async/wait_for.h"
#include "core/storage/box_store.h"
#include "features/servers/data/box_server_repository.h"
#include "features/servers/data/server_mapper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tessivar;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Fills every field so each stored map has realistic size. The id is a fresh random UUID on every
// call, even for the same index. The MAC's last byte is the index mod 256 as two hex digits.
servers::Server server(int i) {
    servers::Server s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s.label = QStringLiteral("Serveur %1").arg(i);
    s.color = 0xFF22E36B;
    s.host = QStringLiteral("host-%1.example.internal").arg(i);
    s.port = 22;
    s.username = QStringLiteral("deploy");
    s.group = QStringLiteral("Groupe %1").arg(i % 20);
    s.tags = {QStringLiteral("web"), QStringLiteral("prod")};
    s.macAddress = QStringLiteral("AA:BB:CC:DD:EE:%1").arg(i % 256, 2, 16, QLatin1Char('0'));
    s.notes = QStringLiteral("Machine de test numéro %1").arg(i);
    s.createdAt = s.updatedAt = LocalDateTime::now();
    return s;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    constexpr int kServers = 10000;
    {
        storage::BoxStore store;
        store.initialise(dir.path());
        storage::Box *box = async::waitFor(store.openBox(QStringLiteral("servers")));
        for (int i = 0; i < kServers; ++i)
            box->put(QStringLiteral("%1").arg(i), servers::toMap(server(i)));
        async::waitFor(box->put(QStringLiteral("last"), servers::toMap(server(kServers))));
    }

    std::vector<double> opens;
    // A new store per run, so every open reads the box from its files.
    for (int run = 0; run < 5; ++run) {
        storage::BoxStore store;
        store.initialise(dir.path());
        const auto start = Clock::now();
        storage::Box *box = async::waitFor(store.openBox(QStringLiteral("servers")));
        opens.push_back(msSince(start));
        if (box->size() != kServers + 1)
            std::fprintf(stderr, "unexpected size %zu\n", box->size());
    }
    std::printf("open %d servers: median %.2f ms over %zu runs\n", kServers + 1, median(opens),
                opens.size());

    std::vector<double> emits;
    {
        storage::BoxStore store;
        store.initialise(dir.path());
        storage::Box *box = async::waitFor(store.openBox(QStringLiteral("servers")));
        servers::BoxServerRepository repo(box, nullptr);
        Clock::time_point changed;
        int lists = 0;
        QEventLoop loop;
        // The first emission is the initial list and is skipped by the counter. Every later
        // emission records the time since the last put and ends the event loop that the run is
        // waiting in.
        auto sub = repo.watchAll(
            [&](const QList<servers::Server> &list) {
                if (lists++ > 0) {
                    emits.push_back(msSince(changed));
                    loop.quit();
                }
                (void)list;
            },
            [](std::exception_ptr) { std::fprintf(stderr, "read failed\n"); });
        for (int run = 0; run < 5; ++run) {
            changed = Clock::now();
            // Each run overwrites key "0", so the size stays 10,001 and exactly one change is made
            // per run.
            box->put(QStringLiteral("0"), servers::toMap(server(run)));
            loop.exec();
        }
    }
    std::printf("watchAll emission after one change with %d servers: median %.2f ms\n",
                kServers + 1, median(emits));

    double putsPerSecond = 0;
    {
        storage::BoxStore store;
        store.initialise(dir.path());
        storage::Box *box = async::waitFor(store.openBox(QStringLiteral("settings")));
        constexpr int kPuts = 10000;
        const auto start = Clock::now();
        for (int i = 0; i < kPuts; ++i)
            async::waitFor(box->put(QStringLiteral("fontSize"), 10.0 + (i % 120) / 10.0));
        const double ms = msSince(start);
        putsPerSecond = kPuts / (ms / 1000.0);
        std::printf("%d awaited settings puts: %.1f ms, final file %lld bytes\n", kPuts, ms,
                    static_cast<long long>(box->writePosition()));
    }

    std::printf("open_10k_ms=%.2f watch_emit_10k_ms=%.2f puts_per_s=%.0f\n", median(opens),
                median(emits), putsPerSecond);
    return 0;
}
