#include "core/storage/box_codec.h"
#include "core/storage/box_error.h"

#include <gtest/gtest.h>

using namespace tessivar::storage;

namespace {
QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

TEST(BoxCodec, FontFramesMatchTheFileFormatByteForByte) {
    EXPECT_EQ(encodeBoxFrame(QStringLiteral("font"), BoxValue(1)),
              hex("17000000 010466 6f6e74 01 000000000000f03f 389b529f"));
    EXPECT_EQ(encodeBoxFrame(QStringLiteral("font"), std::nullopt),
              hex("0e000000 0104 666f6e74 6efa4f32"));
}

TEST(BoxCodec, EveryValueKindRoundTrips) {
    const BoxValue nested = BoxValue::List{BoxValue(), BoxValue(QStringLiteral("x")), BoxValue(2)};
    const std::vector<BoxValue> values = {
        BoxValue(),
        BoxValue(std::int64_t(0xFF22E36B)),
        BoxValue(-42),
        BoxValue(0.7),
        BoxValue(true),
        BoxValue(false),
        BoxValue(QStringLiteral("été — 漢字 🙂")),
        BoxValue(QStringList{QStringLiteral("prod"), QString(), QStringLiteral("é")}),
        nested,
        BoxValue(textMap({{QStringLiteral("b"), BoxValue(1)},
                          {QStringLiteral("a"), BoxValue(QStringList{})},
                          {QStringLiteral("n"), BoxValue()},
                          {QStringLiteral("l"), nested}})),
    };
    QByteArray file;
    for (std::size_t i = 0; i < values.size(); ++i)
        encodeBoxFrame(file, QStringLiteral("k%1").arg(i), values[i]);
    const BoxDecodeResult decoded = decodeBoxFrames(file);
    ASSERT_EQ(decoded.frames.size(), values.size());
    EXPECT_EQ(decoded.stoppedAt, file.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(decoded.frames[i].value.has_value());
        EXPECT_EQ(*decoded.frames[i].value, values[i]) << "value " << i;
    }
    // A map keeps its insertion order, not a sorted one.
    EXPECT_EQ(decoded.frames[9].value->toMap().front().key, BoxValue(QStringLiteral("b")));
}

TEST(BoxCodec, IntegerKeysAndTypeBytes) {
    // Integer key (type 0) and a list of texts written with type byte 9, a list with an
    // absent item with type byte 10.
    const QByteArray intKey = encodeBoxFrame(BoxKey(std::uint32_t(7)), BoxValue(true));
    EXPECT_EQ(intKey.mid(4, 5), hex("00 07000000"));
    EXPECT_EQ(encodeBoxFrame(QStringLiteral("t"), BoxValue(QStringList{QStringLiteral("a")})).at(7),
              char(9));
    EXPECT_EQ(encodeBoxFrame(QStringLiteral("t"), BoxValue(BoxValue::List{BoxValue()})).at(7),
              char(10));
    const auto decoded = decodeBoxFrames(intKey);
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0].key, BoxKey(std::uint32_t(7)));
}

TEST(BoxCodec, DecodingStopsAtCutOrDamagedFrames) {
    const QByteArray a = encodeBoxFrame(QStringLiteral("a"), BoxValue(1));
    const QByteArray b = encodeBoxFrame(QStringLiteral("b"), BoxValue(2));
    QByteArray badCrc = b;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QByteArray shortLength = hex("04000000 00000000");
    struct Case {
        const char *name;
        QByteArray data;
        std::size_t frames;
        qint64 stoppedAt;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"three stray bytes", a + "xyz", 1, a.size()},
        {"cut in the last frame", a + b.left(b.size() - 3), 1, a.size()},
        {"bad checksum in the middle", a + badCrc + a, 1, a.size()},
        {"length below 8", a + shortLength, 1, a.size()},
    };
    for (const Case &c : cases) {
        const auto decoded = decodeBoxFrames(c.data);
        EXPECT_EQ(decoded.frames.size(), c.frames) << c.name;
        EXPECT_EQ(decoded.stoppedAt, c.stoppedAt) << c.name;
    }
}

namespace {
// A frame with a right checksum around the given body (key and value bytes).
QByteArray frameAround(const QByteArray &body) {
    QByteArray frame;
    const std::uint32_t length = std::uint32_t(body.size() + 8);
    frame.append(reinterpret_cast<const char *>(&length), 4);
    frame.append(body);
    const std::uint32_t crc = boxCrc32(frame.constData(), std::size_t(frame.size()));
    frame.append(reinterpret_cast<const char *>(&crc), 4);
    return frame;
}
} // namespace

TEST(BoxCodec, UndecodableFramesWithRightChecksumFail) {
    struct Case {
        const char *name;
        QByteArray body;
        const char *message;
    } cases[] = {
        {"key type 2", hex("02 01 61"), "Unsupported key type. Frame might be corrupted."},
        {"key longer than frame", hex("01 09 61"), "Not enough bytes available."},
        {"text longer than frame", hex("01 01 61 04 ff000000 61"), "Not enough bytes available."},
        {"value type 13", hex("01 01 61 0d"), "Unknown value type byte 13."},
        {"bad UTF-8", hex("01 01 61 04 02000000 c328"), "Malformed UTF-8 text in frame."},
    };
    for (const Case &c : cases) {
        try {
            decodeBoxFrames(frameAround(c.body));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const BoxError &e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(BoxCodec, BytesBetweenValueAndChecksumAreSkipped) {
    const auto decoded = decodeBoxFrames(frameAround(hex("01 01 61 03 01 eeee")));
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(*decoded.frames[0].value, BoxValue(true));
}

TEST(BoxCodec, TextKeyOver255BytesIsRefused) {
    EXPECT_NO_THROW(encodeBoxFrame(QString(255, QLatin1Char('k')), BoxValue(1)));
    EXPECT_THROW(encodeBoxFrame(QString(128, QChar(0xE9)), BoxValue(1)), BoxError); // 256 bytes
}
