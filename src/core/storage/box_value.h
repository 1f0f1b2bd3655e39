#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>
#include <vector>

namespace tessivar::storage {

// A key of a box: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
using BoxKey = std::variant<std::uint32_t, QString>;

// Integer keys sort before text keys; texts compare by UTF-16 code unit.
bool boxKeyLess(const BoxKey &a, const BoxKey &b);
QString boxKeyToString(const BoxKey &key);

struct BoxMapEntry;

// One stored value. The alternatives follow the value kinds of the file format:
// nothing, integer, real, truth value, text, list of texts, list of values, map
// (pairs kept in insertion order).
class BoxValue {
public:
    using List = std::vector<BoxValue>;
    using Map = std::vector<BoxMapEntry>;
    using Variant =
        std::variant<std::monostate, std::int64_t, double, bool, QString, QStringList, List, Map>;

    // Constructors and special members are defined in the .cpp: the variant holds a
    // vector of BoxMapEntry, which is only complete there for every compiler.
    BoxValue();
    BoxValue(std::nullptr_t);
    BoxValue(int v);
    BoxValue(std::int64_t v);
    BoxValue(double v);
    BoxValue(bool v);
    BoxValue(const char *v);
    BoxValue(QString v);
    BoxValue(QStringList v);
    BoxValue(List v);
    BoxValue(Map v);
    BoxValue(const BoxValue &);
    BoxValue(BoxValue &&) noexcept;
    BoxValue &operator=(const BoxValue &);
    BoxValue &operator=(BoxValue &&) noexcept;
    ~BoxValue();

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isBool() const { return std::holds_alternative<bool>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isTextList() const { return std::holds_alternative<QStringList>(m_v); }
    bool isList() const { return std::holds_alternative<List>(m_v); }
    bool isMap() const { return std::holds_alternative<Map>(m_v); }

    std::int64_t toInt() const { return std::get<std::int64_t>(m_v); }
    double toReal() const { return std::get<double>(m_v); }
    bool toBool() const { return std::get<bool>(m_v); }
    const QString &toText() const { return std::get<QString>(m_v); }
    const QStringList &toTextList() const { return std::get<QStringList>(m_v); }
    const List &toList() const { return std::get<List>(m_v); }
    const Map &toMap() const { return std::get<Map>(m_v); }

    // The value under a text key of a map, or nullptr when absent (or not a map).
    const BoxValue *find(const QString &key) const;

    // Name of the kind, for error messages ("entier", "texte", …).
    QString kindName() const;

    const Variant &variant() const { return m_v; }
    bool operator==(const BoxValue &other) const;

private:
    Variant m_v;
};

struct BoxMapEntry {
    BoxValue key;
    BoxValue value;
    bool operator==(const BoxMapEntry &other) const;
};

// Builds a map from text keys, keeping the given order.
BoxValue::Map textMap(std::initializer_list<std::pair<QString, BoxValue>> pairs);

} // namespace tessivar::storage
