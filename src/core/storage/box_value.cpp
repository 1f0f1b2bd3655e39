/*
 * Implements ordering and printing for box keys, and the out-of-line members of BoxValue. Ordering
 * compares the variant alternative first, so every integer key sorts before every text key, and
 * only then compares within the alternative. BoxValue's special members are all defaulted here.
 * Equality compares the whole variant, which recurses into lists and maps element by element.
 */
#include "box_value.h"

namespace tessivar::storage {

bool boxKeyLess(const BoxKey &a, const BoxKey &b) {
    // Index 0 is the uint32_t alternative and 1 is QString, so key 7 sorts before the text "a"
    // whatever the text holds.
    if (a.index() != b.index())
        return a.index() < b.index();
    if (const auto *ia = std::get_if<std::uint32_t>(&a))
        return *ia < std::get<std::uint32_t>(b);
    // QString's ordering compares UTF-16 code units one by one.
    return std::get<QString>(a) < std::get<QString>(b);
}

QString boxKeyToString(const BoxKey &key) {
    // Integer keys print in decimal, so the key 42 and the text key "42" give the same string.
    if (const auto *i = std::get_if<std::uint32_t>(&key))
        return QString::number(*i);
    return std::get<QString>(key);
}

BoxValue::BoxValue() = default;
BoxValue::BoxValue(std::nullptr_t) {}
// An int widens to the int64_t alternative, so BoxValue(3) is an integer, not a real.
BoxValue::BoxValue(int v) : m_v(std::int64_t(v)) {}
BoxValue::BoxValue(std::int64_t v) : m_v(v) {}
BoxValue::BoxValue(double v) : m_v(v) {}
BoxValue::BoxValue(bool v) : m_v(v) {}
// Reads the bytes as UTF-8. Without this overload, a string literal would convert to bool rather
// than to QString.
BoxValue::BoxValue(const char *v) : m_v(QString::fromUtf8(v)) {}
BoxValue::BoxValue(QString v) : m_v(std::move(v)) {}
BoxValue::BoxValue(QStringList v) : m_v(std::move(v)) {}
BoxValue::BoxValue(List v) : m_v(std::move(v)) {}
BoxValue::BoxValue(Map v) : m_v(std::move(v)) {}
BoxValue::BoxValue(const BoxValue &) = default;
BoxValue::BoxValue(BoxValue &&) noexcept = default;
BoxValue &BoxValue::operator=(const BoxValue &) = default;
BoxValue &BoxValue::operator=(BoxValue &&) noexcept = default;
BoxValue::~BoxValue() = default;

bool BoxMapEntry::operator==(const BoxMapEntry &other) const {
    return key == other.key && value == other.value;
}

// Scans in insertion order and returns the first match, so with duplicate keys the earlier entry
// wins. Entries whose key is not text are skipped.
const BoxValue *BoxValue::find(const QString &key) const {
    if (!isMap())
        return nullptr;
    for (const auto &entry : toMap()) {
        if (entry.key.isText() && entry.key.toText() == key)
            return &entry.value;
    }
    return nullptr;
}

QString BoxValue::kindName() const {
    // The cases follow the alternative order of Variant, so the default covers index 7, the map.
    switch (m_v.index()) {
    case 0:
        return QStringLiteral("nul");
    case 1:
        return QStringLiteral("entier");
    case 2:
        return QStringLiteral("réel");
    case 3:
        return QStringLiteral("booléen");
    case 4:
        return QStringLiteral("texte");
    case 5:
        return QStringLiteral("liste de textes");
    case 6:
        return QStringLiteral("liste");
    default:
        return QStringLiteral("table");
    }
}

bool BoxValue::operator==(const BoxValue &other) const {
    return m_v == other.m_v;
}

// Each key is wrapped as a text BoxValue, and duplicate keys are kept as given.
BoxValue::Map textMap(std::initializer_list<std::pair<QString, BoxValue>> pairs) {
    BoxValue::Map map;
    map.reserve(pairs.size());
    for (const auto &[k, v] : pairs)
        map.push_back({BoxValue(k), v});
    return map;
}

} // namespace tessivar::storage
