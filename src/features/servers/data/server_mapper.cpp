/*
 * Converts Server records to and from storage maps. Reading is strict: a required key that is
 * absent or null, a present key of the wrong kind, or an unparsable date throws ServerMapError
 * with a French sentence naming the key. Optional keys that are absent or null become nullopt.
 * Defaults exist only for port (22), authType (password) and tags (empty).
 */
#include "server_mapper.h"

namespace tessivar::servers {

using storage::BoxValue;

namespace {

template <typename T> BoxValue optionalValue(const std::optional<T> &v) {
    // Absent optionals are written as null, which present() treats as a missing key when the map
    // is read back.
    return v ? BoxValue(*v) : BoxValue();
}

[[noreturn]] void fail(const QString &sentence) {
    throw ServerMapError(sentence.toStdString());
}

[[noreturn]] void wrongKind(const QString &key, const QString &expected, const BoxValue &found) {
    fail(QStringLiteral("La clé « %1 » doit contenir un %2, pas un %3.")
             .arg(key, expected, found.kindName()));
}

const BoxValue *present(const BoxValue &map, const QString &key) {
    const BoxValue *v = map.find(key);
    // Null counts as absent, so required keys also reject an explicit null.
    return (v && !v->isNull()) ? v : nullptr;
}

// What a key must hold: the test and its French name.
struct Kind {
    // A pointer to a member function, called as (v->*holds)(), so one lookup serves every kind.
    bool (BoxValue::*holds)() const;
    const char *name;
};
const Kind kText{&BoxValue::isText, "texte"};
const Kind kInt{&BoxValue::isInt, "entier"};

// The value under key, or nullptr when absent or null; throws when it is of another kind.
const BoxValue *lookup(const BoxValue &map, const QString &key, const Kind &kind) {
    const BoxValue *v = present(map, key);
    // A present value of another kind throws: a "port" stored as the text "22" fails instead of
    // being converted.
    if (v && !(v->*kind.holds)())
        wrongKind(key, QString::fromUtf8(kind.name), *v);
    return v;
}

const BoxValue &required(const BoxValue &map, const QString &key, const Kind &kind) {
    const BoxValue *v = lookup(map, key, kind);
    if (!v)
        fail(QStringLiteral("La clé « %1 » est absente.").arg(key));
    return *v;
}

std::optional<QString> optionalText(const BoxValue &map, const QString &key) {
    const BoxValue *v = lookup(map, key, kText);
    return v ? std::optional(v->toText()) : std::nullopt;
}

LocalDateTime parseDate(const QString &key, const QString &text) {
    try {
        return LocalDateTime::parse(text);
    } catch (const std::invalid_argument &e) {
        // The parser's invalid_argument becomes a ServerMapError naming the key; other exceptions
        // pass through.
        fail(QStringLiteral("La clé « %1 » : %2").arg(key, QString::fromUtf8(e.what())));
    }
}

QStringList tagsFrom(const BoxValue &map) {
    const BoxValue *v = present(map, QStringLiteral("tags"));
    if (!v)
        return {};
    // Accepts either a typed text list or a generic list whose items are all text; a single
    // non-text item rejects the whole list.
    if (v->isTextList())
        return v->toTextList();
    if (!v->isList())
        wrongKind(QStringLiteral("tags"), QStringLiteral("liste de textes"), *v);
    QStringList tags;
    for (const BoxValue &item : v->toList()) {
        if (!item.isText())
            wrongKind(QStringLiteral("tags"), QStringLiteral("liste de textes"), item);
        tags.append(item.toText());
    }
    return tags;
}

} // namespace

BoxValue::Map toMap(const Server &s) {
    // std::int64_t keeps a uint32 colour such as 0xFF22E36B non-negative; serverFromMap casts it
    // back to uint32.
    return storage::textMap({
        {QStringLiteral("id"), s.id},
        {QStringLiteral("label"), s.label},
        {QStringLiteral("color"), std::int64_t(s.color)},
        {QStringLiteral("host"), s.host},
        {QStringLiteral("port"), s.port},
        {QStringLiteral("username"), s.username},
        {QStringLiteral("authType"), authTypeName(s.authType)},
        {QStringLiteral("group"), optionalValue(s.group)},
        {QStringLiteral("tags"), s.tags},
        {QStringLiteral("macAddress"), optionalValue(s.macAddress)},
        {QStringLiteral("broadcastAddress"), optionalValue(s.broadcastAddress)},
        {QStringLiteral("vncHost"), optionalValue(s.vncHost)},
        {QStringLiteral("vncPort"), optionalValue(s.vncPort)},
        {QStringLiteral("notes"), optionalValue(s.notes)},
        {QStringLiteral("createdAt"), s.createdAt.toIsoString()},
        {QStringLiteral("updatedAt"), s.updatedAt.toIsoString()},
        {QStringLiteral("lastConnectedAt"),
         s.lastConnectedAt ? BoxValue(s.lastConnectedAt->toIsoString()) : BoxValue()},
    });
}

Server serverFromMap(const BoxValue &map) {
    if (!map.isMap())
        fail(QStringLiteral("Un serveur enregistré doit être une table, pas un %1.")
                 .arg(map.kindName()));
    Server s;
    s.id = required(map, QStringLiteral("id"), kText).toText();
    s.label = required(map, QStringLiteral("label"), kText).toText();
    // The cast keeps only the low 32 bits of the stored integer.
    s.color = std::uint32_t(required(map, QStringLiteral("color"), kInt).toInt());
    s.host = required(map, QStringLiteral("host"), kText).toText();
    const BoxValue *port = lookup(map, QStringLiteral("port"), kInt);
    // An absent or null port defaults to 22; a port of another kind throws.
    s.port = port ? int(port->toInt()) : 22;
    s.username = required(map, QStringLiteral("username"), kText).toText();
    // Unlike the other keys, authType is read leniently: anything other than the text
    // "privateKey", including a value of the wrong kind, means password.
    const BoxValue *auth = map.find(QStringLiteral("authType"));
    s.authType = (auth && auth->isText() && auth->toText() == QLatin1String("privateKey"))
                     ? AuthType::privateKey
                     : AuthType::password;
    s.group = optionalText(map, QStringLiteral("group"));
    s.tags = tagsFrom(map);
    s.macAddress = optionalText(map, QStringLiteral("macAddress"));
    s.broadcastAddress = optionalText(map, QStringLiteral("broadcastAddress"));
    s.vncHost = optionalText(map, QStringLiteral("vncHost"));
    // vncPort stays unset when absent or null.
    if (const BoxValue *vncPort = lookup(map, QStringLiteral("vncPort"), kInt))
        s.vncPort = int(vncPort->toInt());
    s.notes = optionalText(map, QStringLiteral("notes"));
    s.createdAt = parseDate(QStringLiteral("createdAt"),
                            required(map, QStringLiteral("createdAt"), kText).toText());
    s.updatedAt = parseDate(QStringLiteral("updatedAt"),
                            required(map, QStringLiteral("updatedAt"), kText).toText());
    // createdAt and updatedAt must both be present. lastConnectedAt is optional, but if it is
    // present it must parse.
    if (auto last = optionalText(map, QStringLiteral("lastConnectedAt")))
        s.lastConnectedAt = parseDate(QStringLiteral("lastConnectedAt"), *last);
    return s;
}

} // namespace tessivar::servers
