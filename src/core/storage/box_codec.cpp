/*
 * Encodes one key change as a self-checking frame and reads a run of frames back. A frame is a
 * 4-byte length counting the whole frame, the key, the value if any, and a CRC-32 over everything
 * before it, all little-endian; a frame with no value bytes records a deletion. Values carry a
 * type byte and nest through lists and maps. checkBoxKey and checkBoxValue refuse what the format
 * cannot bring back unchanged, and decodeBoxFrames stops at the first frame that fails its checks,
 * reporting where the good bytes end.
 */
#include "box_codec.h"

#include "box_error.h"

#include <QStringDecoder>

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace tessivar::storage {

namespace {

// Tag byte written before every value; value() rejects any byte not listed here.
enum ValueType : std::uint8_t {
    kNull = 0,
    kInt = 1,
    kReal = 2,
    kBool = 3,
    kText = 4,
    kTextList = 9,
    kValueList = 10,
    kMap = 11,
};

// Appends the raw bytes of v, which the assertion below guarantees are already little-endian:
// putLe<std::uint32_t>(out, 5) appends 05 00 00 00.
template <typename T> void putLe(QByteArray &out, T v) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    // The format is little-endian; so are the machines we build for.
    static_assert(std::endian::native == std::endian::little);
    out.append(bytes, sizeof(T));
}

// The prefix counts UTF-8 bytes, not QChars: "é" is written as 02 00 00 00 followed by its two
// bytes.
void putText(QByteArray &out, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    putLe<std::uint32_t>(out, std::uint32_t(utf8.size()));
    out.append(utf8);
}

// E.g. true is 03 01; text "ab" is 04, 02 00 00 00, then the two bytes; a list of n items is 0A, n
// as a u32, then each item encoded in turn.
void encodeValue(QByteArray &out, const BoxValue &value) {
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.append(char(kNull));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // Integers are stored as doubles; checkBoxValue keeps them within ±2^53, where
                // every integer converts both ways exactly.
                out.append(char(kInt));
                putLe<double>(out, double(v));
            } else if constexpr (std::is_same_v<T, double>) {
                out.append(char(kReal));
                putLe<double>(out, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(char(kBool));
                out.append(char(v ? 1 : 0));
            } else if constexpr (std::is_same_v<T, QString>) {
                out.append(char(kText));
                putText(out, v);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                out.append(char(kTextList));
                putLe<std::uint32_t>(out, std::uint32_t(v.size()));
                for (const QString &item : v)
                    putText(out, item);
            } else if constexpr (std::is_same_v<T, BoxValue::List>) {
                out.append(char(kValueList));
                putLe<std::uint32_t>(out, std::uint32_t(v.size()));
                for (const BoxValue &item : v)
                    encodeValue(out, item);
            } else {
                // The remaining alternative is the map; each entry goes as key then value, in
                // stored order.
                out.append(char(kMap));
                putLe<std::uint32_t>(out, std::uint32_t(v.size()));
                for (const BoxMapEntry &entry : v) {
                    encodeValue(out, entry.key);
                    encodeValue(out, entry.value);
                }
            }
        },
        value.variant());
}

// Reads inside one frame, [pos, end).
class FrameReader {
public:
    // end is the checksum's position, so reading never runs into the CRC or the next frame.
    FrameReader(const char *data, std::int64_t pos, std::int64_t end)
        : m_data(data), m_pos(pos), m_end(end) {}

    std::int64_t pos() const { return m_pos; }

    void need(std::int64_t n) const {
        // Written as m_end - m_pos < n rather than m_pos + n > m_end so a huge length from the
        // file cannot overflow; a negative n is refused too.
        if (n < 0 || m_end - m_pos < n)
            throw BoxError(QStringLiteral("Not enough bytes available."));
    }
    std::uint8_t byte() {
        need(1);
        return std::uint8_t(m_data[m_pos++]);
    }
    template <typename T> T le() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return v;
    }
    QString utf8(std::int64_t n) {
        need(n);
        // Stateless decoding plus hasError() rejects malformed UTF-8 instead of passing
        // replacement characters through.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(m_data + m_pos, n));
        if (decoder.hasError())
            throw BoxError(QStringLiteral("Malformed UTF-8 text in frame."));
        m_pos += n;
        return text;
    }

    // Key type 0 is a u32 number; type 1 is text with a one-byte length.
    BoxKey key() {
        const std::uint8_t type = byte();
        if (type == 0)
            return le<std::uint32_t>();
        if (type == 1)
            return utf8(byte());
        throw BoxError(QStringLiteral("Unsupported key type. Frame might be corrupted."));
    }

    BoxValue value() {
        const std::uint8_t type = byte();
        switch (type) {
        case kNull:
            return {};
        case kInt: {
            const double d = le<double>();
            // Converting a non-finite or out-of-range double to an integer is undefined.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                throw BoxError(QStringLiteral("Integer out of range in frame."));
            return std::int64_t(d);
        }
        case kReal:
            return le<double>();
        case kBool:
            return byte() != 0;
        case kText:
            return utf8(le<std::uint32_t>());
        case kTextList: {
            // count comes from the file, but every item read checks bounds, so an oversized count
            // fails at the first item past the frame's end.
            const std::uint32_t count = le<std::uint32_t>();
            QStringList list;
            for (std::uint32_t i = 0; i < count; ++i) {
                list.append(utf8(le<std::uint32_t>()));
            }
            return list;
        }
        case kValueList: {
            const std::uint32_t count = le<std::uint32_t>();
            BoxValue::List list;
            // Nested lists and maps recurse, each with its own type byte.
            for (std::uint32_t i = 0; i < count; ++i)
                list.push_back(value());
            return list;
        }
        case kMap: {
            const std::uint32_t count = le<std::uint32_t>();
            BoxValue::Map map;
            for (std::uint32_t i = 0; i < count; ++i) {
                BoxValue k = value();
                BoxValue v = value();
                map.push_back({std::move(k), std::move(v)});
            }
            return map;
        }
        default:
            throw BoxError(QStringLiteral("Unknown value type byte %1.").arg(type));
        }
    }

private:
    const char *m_data;
    std::int64_t m_pos;
    std::int64_t m_end;
};

} // namespace

// Standard zlib CRC-32, seeded with the value crc32_z returns for no data.
std::uint32_t boxCrc32(const char *data, std::size_t size) {
    uLong crc = crc32_z(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef *>(data), size);
    return std::uint32_t(crc);
}

// Only text keys have a limit, measured in UTF-8 bytes; numeric keys always pass.
void checkBoxKey(const BoxKey &key) {
    if (const auto *text = std::get_if<QString>(&key)) {
        const qsizetype bytes = text->toUtf8().size();
        if (bytes > kMaxTextKeyBytes)
            throw BoxError(QStringLiteral("Key too long: a text key holds at most %1 bytes of "
                                          "UTF-8, this one has %2.")
                               .arg(kMaxTextKeyBytes)
                               .arg(bytes));
    }
}

void checkBoxValue(const BoxValue &value) {
    // 2^53 = 9007199254740992 is the bound within which every integer survives the double
    // encoding; 2^53 + 1 is refused. Lists and map keys and values are checked at every depth.
    constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;
    if (value.isInt() && (value.toInt() > kExactLimit || value.toInt() < -kExactLimit))
        throw BoxError(QStringLiteral("Integer %1 cannot be stored exactly (limit: 2^53).")
                           .arg(value.toInt()));
    if (value.isList()) {
        for (const BoxValue &item : value.toList())
            checkBoxValue(item);
    } else if (value.isMap()) {
        for (const BoxMapEntry &entry : value.toMap()) {
            checkBoxValue(entry.key);
            checkBoxValue(entry.value);
        }
    }
}

// E.g. numeric key 7 with value true: 4 length bytes, 00 07 00 00 00, then 03 01 make 11 bytes;
// length is 11 + 4 = 15 and the CRC covers those 11 bytes.
void encodeBoxFrame(QByteArray &out, const BoxKey &key, const std::optional<BoxValue> &value) {
    // Checked here too, so every frame this encoder produces obeys the key rule, whoever calls it.
    checkBoxKey(key);
    const qsizetype start = out.size();
    putLe<std::uint32_t>(out, 0); // length, filled in below
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        out.append(char(0));
        putLe<std::uint32_t>(out, *i);
    } else {
        const QByteArray utf8 = std::get<QString>(key).toUtf8();
        out.append(char(1));
        out.append(char(std::uint8_t(utf8.size())));
        out.append(utf8);
    }
    if (value)
        encodeValue(out, *value);
    // The + 4 counts the CRC not yet appended, so length spans the frame from its first byte to
    // its last.
    const std::uint32_t length = std::uint32_t(out.size() - start + 4);
    // A native-order memcpy matches the little-endian format, as putLe's assertion guarantees.
    std::memcpy(out.data() + start, &length, 4);
    putLe<std::uint32_t>(out, boxCrc32(out.constData() + start, std::size_t(out.size() - start)));
}

QByteArray encodeBoxFrame(const BoxKey &key, const std::optional<BoxValue> &value) {
    QByteArray out;
    encodeBoxFrame(out, key, value);
    return out;
}

// Returns the decoded frames and stoppedAt, the end of the last frame that passed; the bytes after
// it are left to the caller.
BoxDecodeResult decodeBoxFrames(const QByteArray &data) {
    BoxDecodeResult result;
    const char *bytes = data.constData();
    const std::int64_t size = data.size();
    std::int64_t p = 0;
    while (p < size) {
        // Fewer than 4 bytes cannot hold a length field.
        if (size - p < 4)
            break;
        std::uint32_t length;
        std::memcpy(&length, bytes + p, 4);
        // A length below 8 cannot fit the length and CRC fields; the second test means length >
        // size - p, a frame running past the data, rearranged so nothing overflows.
        if (length < 8 || std::int64_t(length) - 4 > size - p - 4)
            break;
        std::uint32_t stored;
        std::memcpy(&stored, bytes + p + length - 4, 4);
        // A mismatch ends decoding: a torn final write fails here and becomes the tail the caller
        // cuts off.
        if (boxCrc32(bytes + p, length - 4) != stored)
            break;
        const std::int64_t checksumAt = p + length - 4;
        FrameReader reader(bytes, p + 4, checksumAt);
        BoxFrame frame;
        frame.key = reader.key();
        // If the key uses every byte up to the checksum, the frame has no value and records a
        // deletion.
        if (reader.pos() != checksumAt)
            frame.value = reader.value(); // bytes left before the checksum are skipped
        frame.offset = p;
        frame.length = length;
        result.frames.push_back(std::move(frame));
        p += length;
    }
    result.stoppedAt = p;
    return result;
}

} // namespace tessivar::storage
