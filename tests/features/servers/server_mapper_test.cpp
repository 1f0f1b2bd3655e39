/*
 * Tests the mapping between Server and the box's map form: the key order and value kinds written,
 * a round trip to the microsecond, the defaults taken when optional keys are missing or odd, and
 * the cases that must throw ServerMapError. It also checks Server's connection string and
 * copyWith. It checks LocalDateTime's text form and parser too, whose text is what the map holds
 * for the timestamps. Most cases start from sample() and alter one key through with().
 */
#include "features/servers/data/server_mapper.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::servers;
using storage::BoxValue;

namespace {

// Every optional field is set except broadcastAddress, notes and lastConnectedAt, so the written
// map shows both filled and null entries. createdAt has a whole number of milliseconds and
// updatedAt does not, to show both text forms.
Server sample() {
    Server s;
    s.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    s.label = QStringLiteral("Prod web");
    s.color = 0xFFF5A623;
    s.host = QStringLiteral("10.0.4.12");
    s.port = 2222;
    s.username = QStringLiteral("deploy");
    s.authType = AuthType::privateKey;
    s.group = QStringLiteral("Prod");
    s.tags = {QStringLiteral("web"), QStringLiteral("nginx")};
    s.macAddress = QStringLiteral("AA:BB:CC:DD:EE:FF");
    s.vncHost = QStringLiteral("vnc.local");
    s.vncPort = 5901;
    s.createdAt = LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 120000);
    s.updatedAt = LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 120417);
    return s;
}

// The stored map of sample() with one key replaced or removed.
BoxValue with(const QString &key, std::optional<BoxValue> value) {
    BoxValue::Map map = toMap(sample());
    // The loop returns as soon as the key is found, since erase invalidates the iterator it would
    // otherwise advance. A key not in the map is appended only when a value is given.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->key.toText() == key) {
            if (value)
                it->value = *value;
            else
                map.erase(it);
            return map;
        }
    }
    if (value)
        map.push_back({BoxValue(key), *value});
    return map;
}

} // namespace

TEST(ServerMapper, MapHasSeventeenKeysInOrderWithNullsAndExactTexts) {
    const BoxValue::Map map = toMap(sample());
    QStringList keys;
    for (const auto &e : map)
        keys.append(e.key.toText());
    EXPECT_EQ(keys.join(','), "id,label,color,host,port,username,authType,group,tags,macAddress,"
                              "broadcastAddress,vncHost,vncPort,notes,createdAt,updatedAt,"
                              "lastConnectedAt");
    const BoxValue m(map);
    // The color is stored as a 64-bit integer holding the unsigned value, so 0xFFF5A623 becomes
    // 4294288931, not a negative number.
    EXPECT_EQ(*m.find("color"), BoxValue(std::int64_t(4294288931)));
    EXPECT_EQ(*m.find("authType"), BoxValue("privateKey"));
    // Absent optionals are written as explicit nulls rather than left out, which keeps the key
    // count at seventeen.
    EXPECT_TRUE(m.find("broadcastAddress")->isNull());
    EXPECT_TRUE(m.find("lastConnectedAt")->isNull());
    EXPECT_TRUE(m.find("tags")->isTextList());
    // 120000 µs is written with three fraction digits, while 120417 µs is written with six.
    EXPECT_EQ(*m.find("createdAt"), BoxValue("2024-05-03T14:07:09.120"));
    EXPECT_EQ(*m.find("updatedAt"), BoxValue("2024-05-03T14:07:09.120417"));
}

TEST(ServerMapper, RoundTripKeepsEveryFieldToTheMicrosecond) {
    Server s = sample();
    // Notes with leading and trailing spaces, a newline and an accented letter come back
    // unchanged, and lastConnectedAt keeps its 999999 µs.
    s.lastConnectedAt = LocalDateTime::fromParts(2025, 12, 31, 23, 59, 59, 999999);
    s.notes = QStringLiteral("  note\navec accents é ");
    EXPECT_EQ(serverFromMap(toMap(s)), s);
    // The color is also compared on its own against an unsigned literal, so a value read back
    // sign-extended would fail.
    EXPECT_EQ(serverFromMap(toMap(s)).color, 0xFFF5A623u);
}

TEST(ServerMapper, LenientReadsTakeTheirDefaults) {
    // Each case names its variant and holds a predicate on the resulting Server. A case that
    // throws is reported under its name by the catch below instead of stopping the loop.
    struct Case {
        const char *name;
        BoxValue map;
        std::function<bool(const Server &)> check;
    } cases[] = {
        {"authType other word", with("authType", BoxValue("ssh")),
         [](const Server &s) { return s.authType == AuthType::password; }},
        {"authType other case", with("authType", BoxValue("PrivateKey")),
         [](const Server &s) { return s.authType == AuthType::password; }},
        {"authType missing", with("authType", std::nullopt),
         [](const Server &s) { return s.authType == AuthType::password; }},
        {"authType null", with("authType", BoxValue()),
         [](const Server &s) { return s.authType == AuthType::password; }},
        {"port missing", with("port", std::nullopt), [](const Server &s) { return s.port == 22; }},
        {"port null", with("port", BoxValue()), [](const Server &s) { return s.port == 22; }},
        {"tags missing", with("tags", std::nullopt),
         [](const Server &s) {
             // A missing tags key reads as an empty list and is written back as an empty text
             // list, not as null.
             return s.tags.isEmpty() && BoxValue(toMap(s)).find("tags")->isTextList();
         }},
        {"tags as a list of values", with("tags", BoxValue(BoxValue::List{BoxValue("a")})),
         [](const Server &s) { return s.tags == QStringList{"a"}; }},
        {"lastConnectedAt missing", with("lastConnectedAt", std::nullopt),
         [](const Server &s) {
             // A missing lastConnectedAt reads as absent and is written back as null.
             return !s.lastConnectedAt && BoxValue(toMap(s)).find("lastConnectedAt")->isNull();
         }},
        {"group null", with("group", BoxValue()), [](const Server &s) { return !s.group; }},
        {"vncPort missing", with("vncPort", std::nullopt),
         [](const Server &s) { return !s.vncPort; }},
        {"date with zone", with("createdAt", BoxValue("2024-05-03T14:07:09Z")),
         [](const Server &s) { return s.createdAt.minute() == 7; }},
    };
    for (const Case &c : cases) {
        try {
            EXPECT_TRUE(c.check(serverFromMap(c.map))) << c.name;
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// Each map differs from a valid one by one key: a required key is missing or null, or a value has
// the wrong kind with no coercion (text "22" for port, 1.5 for color). Other maps hold a date that
// does not parse or names a day that does not exist, or a value that is not a map at all. Each
// must throw rather than return a Server.
TEST(ServerMapper, MalformedMapsFailWithoutPartialRecord) {
    struct Case {
        const char *name;
        BoxValue map;
    } cases[] = {
        {"createdAt missing", with("createdAt", std::nullopt)},
        {"id null", with("id", BoxValue())},
        {"color missing", with("color", std::nullopt)},
        {"port as text", with("port", BoxValue("22"))},
        {"color as real", with("color", BoxValue(1.5))},
        {"tags with a number", with("tags", BoxValue(BoxValue::List{BoxValue(1)}))},
        {"group as integer", with("group", BoxValue(3))},
        {"date not parsing", with("updatedAt", BoxValue("hier"))},
        {"impossible date", with("updatedAt", BoxValue("2024-02-30T10:00:00.000"))},
        {"not a map", BoxValue("server")},
    };
    for (const Case &c : cases)
        EXPECT_THROW(serverFromMap(c.map), ServerMapError) << c.name;
}

TEST(ServerRecord, ConnectionStringAndCopyWith) {
    Server s = sample();
    s.username = QStringLiteral(" root ");
    // connectionString joins username@host:port without trimming, so the spaces around root
    // survive.
    EXPECT_EQ(s.connectionString(), " root @10.0.4.12:2222");
    const auto t = LocalDateTime::fromParts(2026, 1, 2, 3, 4, 5, 6);
    // Only the fields named in the designated initialiser change, and the checks below confirm the
    // untouched fields are copied across.
    const Server c = s.copyWith({.updatedAt = t, .lastConnectedAt = t});
    EXPECT_EQ(c.lastConnectedAt, t);
    EXPECT_EQ(c.updatedAt, t);
    EXPECT_EQ(c.vncHost, s.vncHost);
    EXPECT_EQ(c.vncPort, s.vncPort);
    EXPECT_EQ(c.createdAt, s.createdAt);
}

TEST(LocalDateTime, TextFormsAndParsing) {
    struct Case {
        LocalDateTime value;
        const char *text;
    } cases[] = {
        {LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 120000), "2024-05-03T14:07:09.120"},
        {LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 120417), "2024-05-03T14:07:09.120417"},
        {LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 1), "2024-05-03T14:07:09.000001"},
        {LocalDateTime::fromParts(999, 1, 1), "0999-01-01T00:00:00.000"},
    };
    for (const Case &c : cases) {
        // The text has three fraction digits when the microseconds make a whole number of
        // milliseconds, and six otherwise. Years below 1000 are padded to four digits, so 999
        // becomes 0999.
        EXPECT_EQ(c.value.toIsoString(), c.text);
        EXPECT_EQ(LocalDateTime::parse(c.text), c.value) << c.text;
    }
    // A seventh fraction digit is dropped, not rounded: .1204179 gives 120417 µs, where rounding
    // would give 120418.
    EXPECT_EQ(LocalDateTime::parse("2024-05-03T14:07:09.1204179"),
              LocalDateTime::fromParts(2024, 5, 3, 14, 7, 9, 120417));
    // A date alone parses as midnight of that day.
    EXPECT_EQ(LocalDateTime::parse("2024-05-03"), LocalDateTime::fromParts(2024, 5, 3));
    const auto now = LocalDateTime::now();
    // Equality after the round trip shows now() carries no precision finer than the microseconds
    // the text form keeps.
    EXPECT_EQ(LocalDateTime::parse(now.toIsoString()), now);
}
