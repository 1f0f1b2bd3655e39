// tessivar-box: looks into box data files and edits them through the store, for support
// and for tests.

#include "box_json.h"

#include "core/async/wait_for.h"
#include "core/storage/box.h"
#include "core/storage/box_codec.h"
#include "core/storage/box_error.h"
#include "core/storage/box_files.h"
#include "core/storage/box_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tessivar::storage;
using tessivar::tools::JsonError;

constexpr int kExitStopped = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64; // EX_USAGE

// A refusal of the tool itself (bad argument content), reported like the store's errors.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

void printError(const char *message) {
    std::fflush(stdout);
    std::fprintf(stderr, "tessivar-box: %s\n", message);
}

void printUsage(std::FILE *to) {
    std::fputs("usage: tessivar-box dump FILE\n"
               "       tessivar-box put FILE KEY JSON\n"
               "       tessivar-box delete FILE KEY\n"
               "\n"
               "dump    prints the live entries of a box data file, one JSON line each, in key\n"
               "        order; reads only (no lock, no repair). Exits 1 when the file has a\n"
               "        damaged tail, 2 when a frame cannot be decoded.\n"
               "put     stores the JSON value under KEY in the box DIR/NAME.tbox, through the\n"
               "        store (fails while another process has the box open).\n"
               "delete  removes KEY from the box.\n"
               "\n"
               "KEY: decimal digits make an integer key (0 to 4294967295); a JSON string such\n"
               "as '\"42\"' makes a text key of its content; anything else is a text key as is.\n",
               to);
}

// Arguments are UTF-8 whatever the locale; a wrong byte would otherwise turn silently into
// a replacement character inside a stored text.
QString utf8Argument(const QByteArray &bytes, const char *what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ToolError(QStringLiteral("%1 is not valid UTF-8.").arg(QLatin1String(what)));
    return text;
}

BoxKey parseKey(const QByteArray &bytes) {
    const QString text = utf8Argument(bytes, "KEY");
    BoxKey key;
    if (text.startsWith(QLatin1Char('"'))) {
        BoxValue parsed;
        try {
            parsed = tessivar::tools::parseBoxJson(text);
        } catch (const JsonError &e) {
            throw ToolError(QStringLiteral("KEY: %1").arg(QString::fromUtf8(e.what())));
        }
        key = parsed.toText();
    } else if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                   return c >= QLatin1Char('0') && c <= QLatin1Char('9');
               })) {
        bool ok = false;
        const uint n = text.toUInt(&ok);
        // "007" or a number past 32 bits could be meant either way: make the caller say.
        if (!ok || QString::number(n) != text)
            throw ToolError(QStringLiteral("KEY %1 is not an integer key (0 to 4294967295); "
                                           "write '\"%1\"' for a text key.")
                                .arg(text));
        key = std::uint32_t(n);
    } else {
        key = text;
    }
    checkBoxKey(key);
    return key;
}

struct BoxFile {
    QString directory;
    QString name;
    QString dataPath;
};

BoxFile parseBoxFile(const QByteArray &bytes) {
    const QString path = QFile::decodeName(bytes);
    const QString suffix = QLatin1Char('.') + QLatin1String(kBoxDataExtension);
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    if (!fileName.endsWith(suffix) || fileName.size() == suffix.size())
        throw ToolError(QStringLiteral("%1 is not a box data file (NAME%2).").arg(path, suffix));
    BoxFile file;
    file.directory = info.absolutePath();
    file.name = fileName.chopped(suffix.size());
    // The store lower-cases box names; going through it with another name would write to
    // a different file than the one asked for.
    if (file.name != file.name.toLower())
        throw ToolError(QStringLiteral("%1: box names are lower case, so the store would use "
                                       "%2 instead.")
                            .arg(path, boxDataPath(file.directory, file.name.toLower())));
    if (!QFileInfo(file.directory).isDir())
        throw ToolError(QStringLiteral("No directory %1.").arg(file.directory));
    file.dataPath = boxDataPath(file.directory, file.name);
    return file;
}

int dump(const QByteArray &pathBytes) {
    const QString path = QFile::decodeName(pathBytes);
    const QByteArray data = readWholeFile(path);
    const BoxDecodeResult decoded = decodeBoxFrames(data);

    // Applied as opening a box applies them, so the listing is what the store would load.
    std::map<BoxKey, BoxValue, BoxKeyOrder> live;
    for (const BoxFrame &frame : decoded.frames) {
        if (frame.value)
            live.insert_or_assign(frame.key, *frame.value);
        else
            live.erase(frame.key);
    }
    std::string out;
    for (const auto &[key, value] : live) {
        out += "{\"key\": ";
        out += tessivar::tools::boxKeyToJson(key);
        out += ", \"value\": ";
        out += tessivar::tools::boxValueToJson(value);
        out += "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (decoded.stoppedAt < data.size()) {
        std::fprintf(stderr, "stopped at offset %lld\n", static_cast<long long>(decoded.stoppedAt));
        return kExitStopped;
    }
    return 0;
}

Box *openBox(BoxStore &store, const BoxFile &file) {
    store.initialise(file.directory);
    return tessivar::async::waitFor(store.openBox(file.name));
}

int put(const QByteArray &fileBytes, const QByteArray &keyBytes, const QByteArray &jsonBytes) {
    // Everything is checked before the box is opened: a refused command leaves no trace.
    const BoxFile file = parseBoxFile(fileBytes);
    const BoxKey key = parseKey(keyBytes);
    BoxValue value;
    try {
        value = tessivar::tools::parseBoxJson(utf8Argument(jsonBytes, "JSON"));
    } catch (const JsonError &e) {
        throw ToolError(QStringLiteral("JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    // The parser takes any integer a double holds exactly; the store's narrower limit is
    // checked here too, or the refusal would come after the box files were created.
    checkBoxValue(value);
    BoxStore store;
    Box *box = openBox(store, file);
    tessivar::async::waitFor(box->put(key, std::move(value)));
    return 0;
}

int remove(const QByteArray &fileBytes, const QByteArray &keyBytes) {
    const BoxFile file = parseBoxFile(fileBytes);
    const BoxKey key = parseKey(keyBytes);
    // Opening would create an empty box; a deletion has nothing to act on there.
    if (!QFileInfo::exists(file.dataPath) &&
        !QFileInfo::exists(boxCompactionPath(file.directory, file.name)))
        throw ToolError(QStringLiteral("No box at %1.").arg(file.dataPath));
    BoxStore store;
    Box *box = openBox(store, file);
    if (!box->contains(key)) {
        std::fprintf(stderr, "tessivar-box: no key %s; nothing written.\n",
                     tessivar::tools::boxKeyToJson(key).c_str());
        return 0;
    }
    tessivar::async::waitFor(box->remove(key));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Raw bytes first: QCoreApplication may take its own options out of argv.
    std::vector<QByteArray> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv); // the store's writes complete through the event loop

    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
        printUsage(stdout);
        return 0;
    }
    try {
        if (args.size() == 2 && args[0] == "dump")
            return dump(args[1]);
        if (args.size() == 4 && args[0] == "put")
            return put(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "delete")
            return remove(args[1], args[2]);
    } catch (const std::exception &e) {
        printError(e.what());
        return kExitError;
    }
    printUsage(stderr);
    return kExitUsage;
}
