// Terminal throughput and paint time. Prints figures; asserts nothing.
//
// A fixed 50 MB corpus of typical output is fed in 4 KiB chunks to our model, to libvterm's
// own screen layer and to libvterm's parser and state layer with empty callbacks (the
// ceiling for any screen built on it).

#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/presentation/terminal_painter.h"
#include "features/terminal/presentation/terminal_theme.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <vterm.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace tessivar::terminal;

namespace {

constexpr qsizetype kCorpusBytes = 50 * 1000 * 1000;
constexpr qsizetype kChunk = 4096;

// Deterministic so runs compare.
struct Random {
    // An xorshift generator with a fixed seed, so the corpus is byte-for-byte the same on every
    // run.
    std::uint32_t state = 0x2545F491u;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Reduces modulo n, giving 0 to n-1; n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

QByteArray word(Random &r, int minLength, int maxLength) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz_0123456789";
    QByteArray w;
    // Picks a length uniformly between minLength and maxLength inclusive. The letter count
    // excludes the array's terminating null.
    const int n = minLength + r.below(maxLength - minLength + 1);
    for (int i = 0; i < n; ++i)
        w += letters[r.below(static_cast<int>(sizeof letters) - 1)];
    return w;
}

// One line in four is a directory, always in the first colour and without an extension. Files get
// a random colour from the six and a 1 to 4 character extension.
QByteArray lsLine(Random &r) {
    static const char *const colours[] = {"01;34", "01;32", "01;36", "00", "01;31", "40;33;01"};
    const bool dir = r.below(4) == 0;
    QByteArray line = dir ? "drwxr-xr-x " : "-rw-r--r-- ";
    line += QByteArray::number(1 + r.below(9)) + " user staff ";
    line += QByteArray::number(r.below(10000000)).rightJustified(9, ' ');
    line += " Dec " + QByteArray::number(1 + r.below(28)).rightJustified(2, ' ') + " 1" +
            QByteArray::number(r.below(10)) + ":" + QByteArray::number(10 + r.below(50)) + " ";
    line += "\x1b[" + QByteArray(colours[dir ? 0 : r.below(6)]) + "m" + word(r, 3, 24) +
            (dir ? "" : "." + word(r, 1, 4)) + "\x1b[0m\r\n";
    return line;
}

// A progress-prefixed build line of one of five kinds, using bold, 256-colour and 24-bit colour
// sequences, each reset at the end.
QByteArray buildLine(Random &r) {
    const int percent = r.below(101);
    QByteArray line = "[" + QByteArray::number(percent).rightJustified(3, ' ') + "%] ";
    switch (r.below(5)) {
    case 0:
        line += "\x1b[1m\x1b[38;5;208mwarning:\x1b[0m unused variable '\x1b[1m" + word(r, 3, 12) +
                "\x1b[0m' [\x1b[38;5;208m-Wunused-variable\x1b[0m]";
        break;
    case 1:
        line += "\x1b[38;5;40mBuilding CXX object src/" + word(r, 4, 10) + "/" + word(r, 4, 16) +
                ".cpp.o\x1b[0m";
        break;
    case 2:
        line += "\x1b[1;38;5;39mLinking CXX static library lib" + word(r, 4, 12) + ".a\x1b[0m";
        break;
    case 3:
        line += "\x1b[38;2;120;200;255mGenerating " + word(r, 4, 12) +
                "_autogen/mocs_compilation.cpp\x1b[0m";
        break;
    default:
        line += "\x1b[38;5;244m/usr/include/c++/12/bits/" + word(r, 4, 14) +
                ".h:" + QByteArray::number(r.below(3000)) + ":" + QByteArray::number(r.below(80)) +
                ": note: in instantiation of '" + word(r, 8, 40) + "'\x1b[0m";
    }
    return line + "\r\n";
}

// A timestamped log line with a level, a tag with a number, and 3 to 16 short words.
QByteArray logLine(Random &r) {
    static const char *const levels[] = {"INFO", "DEBUG", "WARN", "INFO", "ERROR"};
    QByteArray line = "2026-12-16T11:" + QByteArray::number(10 + r.below(50)) + ":" +
                      QByteArray::number(10 + r.below(50)) + "." +
                      QByteArray::number(r.below(1000)).rightJustified(3, '0') + "Z " +
                      levels[r.below(5)] + " " + word(r, 4, 10) + "[" +
                      QByteArray::number(r.below(65536)) + "]: ";
    const int words = 3 + r.below(14);
    for (int i = 0; i < words; ++i)
        line += word(r, 1, 9) + " ";
    return line + "\r\n";
}

// Appends blocks of 5 to 44 lines of a single kind, so the output has runs of similar text. It is
// truncated to exactly 50,000,000 bytes, which may cut the last line.
QByteArray corpus() {
    Random r;
    QByteArray out;
    out.reserve(kCorpusBytes + 4096);
    while (out.size() < kCorpusBytes) {
        const int kind = r.below(3);
        const int lines = 5 + r.below(40);
        for (int i = 0; i < lines; ++i)
            out += kind == 0 ? lsLine(r) : kind == 1 ? buildLine(r) : logLine(r);
    }
    out.truncate(kCorpusBytes);
    return out;
}

// Seconds of this thread's CPU time: the machine may be shared, and other processes' load
// should not count against the terminal.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The five subjects take the corpus in turns, a megabyte at a time, so that a shared
// machine's load, which comes and goes, weighs on all of them alike.
struct Subject {
    const char *name;
    std::function<void(const char *, qsizetype)> feed;
    double seconds = 0;
    // Decimal megabytes per second of the CPU time accumulated in `seconds`.
    double mbps(qsizetype bytes) const { return static_cast<double>(bytes) / 1e6 / seconds; }
};

// Each 1 MiB turn is fed to every subject in turn as 4 KiB chunks, and only the feeding is timed.
// For 50,000,000 bytes there are 48 turns. The last turn has 716,928 bytes, and its final chunk is
// 128 bytes.
void runInTurns(const QByteArray &data, std::vector<Subject> &subjects) {
    constexpr qsizetype kTurn = 1 << 20;
    for (qsizetype turn = 0; turn < data.size(); turn += kTurn) {
        const qsizetype turnEnd = std::min(turn + kTurn, data.size());
        for (Subject &subject : subjects) {
            const double start = cpuSeconds();
            for (qsizetype pos = turn; pos < turnEnd; pos += kChunk)
                subject.feed(data.constData() + pos, std::min(kChunk, turnEnd - pos));
            subject.seconds += cpuSeconds() - start;
        }
    }
}

std::unique_ptr<TerminalModel> model(int columns, int rows) {
    auto m = std::make_unique<TerminalModel>();
    m->resize(columns, rows);
    return m;
}

// Accepts and discards each line scrolled off the libvterm screen.
int sbPushline(int, const VTermScreenCell *, void *) {
    return 1;
}

VTerm *vtermScreen(int columns, int rows) {
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    // Static so the struct lives for the whole program. It is shared by every screen this creates.
    static VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = &sbPushline;
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_reset(screen, 1);
    return vt;
}

VTerm *vtermStateOnly(int columns, int rows) {
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermState *state = vterm_obtain_state(vt);
    // Every callback does nothing and returns 1, so only libvterm's parsing and state tracking
    // cost anything; the final entry is left null.
    static const VTermStateCallbacks callbacks = {
        [](VTermGlyphInfo *, VTermPos, void *) { return 1; },
        [](VTermPos, VTermPos, int, void *) { return 1; },
        [](VTermRect, int, int, void *) { return 1; },
        [](VTermRect, VTermRect, void *) { return 1; },
        [](VTermRect, int, void *) { return 1; },
        [](void *) { return 1; },
        [](VTermAttr, VTermValue *, void *) { return 1; },
        [](VTermProp, VTermValue *, void *) { return 1; },
        [](void *) { return 1; },
        [](int, int, VTermPos *, void *) { return 1; },
        nullptr,
    };
    vterm_state_set_callbacks(state, &callbacks, nullptr);
    vterm_state_reset(state, 1);
    return vt;
}

// One full repaint of a 200×50 screen full of coloured text, in milliseconds (best of 20).
double paintMs(const QByteArray &data) {
    // Feeds the first 2 MB so that both the screen and the scrollback are full. The painter uses
    // default preferences. The image is exactly 200×50 cells, and the minimum CPU time over 20
    // paints is returned.
    TerminalModel model;
    model.resize(200, 50);
    model.feed(data.left(2 * 1000 * 1000));
    const tessivar::settings::TerminalPrefs prefs;
    TerminalPainter painter(TerminalThemeBuilder::theme(prefs), TerminalThemeBuilder::style(prefs));
    const QSize cell = painter.cellSize();
    QImage image(cell.width() * 200, cell.height() * 50, QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        QPainter p(&image);
        const double start = cpuSeconds();
        painter.paintRows(p, model, 0, 50, model.scrollbackCount(), nullptr, true);
        p.end();
        best = std::min(best, (cpuSeconds() - start) * 1000.0);
    }
    return best;
}

// The app registers "TessivarMono" from its own assets; here the system's copy stands in.
void loadMonoFont() {
    // If the directory is missing, no font is added, and the family substitution is still
    // registered.
    const QDir dir(QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"));
    for (const QString &file : dir.entryList({QStringLiteral("JetBrainsMono-*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(file));
    QFont::insertSubstitution(QStringLiteral("TessivarMono"), QStringLiteral("JetBrains Mono"));
}

} // namespace

int main(int argc, char **argv) {
    // The offscreen platform is used only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    loadMonoFont();

    const QByteArray data = corpus();
    std::printf("corpus: %.1f MB in %lld-byte chunks; MB/s of thread CPU time\n",
                static_cast<double>(data.size()) / 1e6, static_cast<long long>(kChunk));

    // The three model sizes, then libvterm's screen layer and its state-only layer, all at 200×50.
    const auto m80 = model(80, 24), m200 = model(200, 50), m300 = model(300, 100);
    VTerm *screen = vtermScreen(200, 50);
    VTerm *state = vtermStateOnly(200, 50);
    const auto feedModel = [](TerminalModel &m) {
        // Captures the model by reference and wraps each chunk without copying it; the models live
        // until main returns.
        return [&m](const char *bytes, qsizetype n) { m.feed(QByteArray::fromRawData(bytes, n)); };
    };
    const auto feedVterm = [](VTerm *vt) {
        return [vt](const char *bytes, qsizetype n) {
            vterm_input_write(vt, bytes, static_cast<size_t>(n));
        };
    };
    std::vector<Subject> subjects = {
        {"model 80x24", feedModel(*m80)},
        {"model 200x50", feedModel(*m200)},
        {"model 300x100", feedModel(*m300)},
        {"libvterm screen 200x50", feedVterm(screen)},
        {"libvterm state only 200x50", feedVterm(state)},
    };
    runInTurns(data, subjects);
    // Both libvterm instances are freed once feeding ends, before their figures are printed.
    vterm_free(screen);
    vterm_free(state);
    for (const Subject &subject : subjects)
        std::printf("%s: %.1f MB/s\n", subject.name, subject.mbps(data.size()));
    const double mbps80 = subjects[0].mbps(data.size()), mbps200 = subjects[1].mbps(data.size()),
                 mbps300 = subjects[2].mbps(data.size()), screen200 = subjects[3].mbps(data.size()),
                 state200 = subjects[4].mbps(data.size());
    const double paint = paintMs(data);
    std::printf("paint 200x50: %.2f ms\n", paint);

    // ratio_200x50 compares the model with libvterm's screen, and ceiling_ratio_200x50 compares it
    // with the state-only layer; above 1 means the model was faster.
    std::printf("mbps_80x24=%.1f mbps_200x50=%.1f mbps_300x100=%.1f vtermscreen_mbps_200x50=%.1f "
                "ratio_200x50=%.2f state_only_mbps_200x50=%.1f ceiling_ratio_200x50=%.2f "
                "paint_200x50_ms=%.2f\n",
                mbps80, mbps200, mbps300, screen200, mbps200 / screen200, state200,
                mbps200 / state200, paint);
    return 0;
}
