/*
 * Converts box values to one-line JSON for the inspector's output and parses JSON arguments back
 * into box values. Output goes through appendValue, which visits the value's variant and leaves
 * escaping to appendString and real formatting to appendReal. Input goes through Parser, a
 * recursive descent over the QString's UTF-16 units with one cursor, m_pos, that each parse method
 * advances past what it consumed. Malformed text goes to fail, well-formed text the store cannot
 * hold goes to refuse; both throw JsonError with a 1-based position.
 */
#include "box_json.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace tessivar::tools {

using storage::BoxKey;
using storage::BoxMapEntry;
using storage::BoxValue;

namespace {

// Deep enough for any real setting, shallow enough that neither this parser nor the
// store's recursive decoder can run out of stack.
constexpr int kMaxDepth = 200;

void appendString(std::string &out, const QString &text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch; // non-ASCII stays UTF-8
            }
        }
    }
    out += '"';
}

// std::to_chars without a format gives the shortest text that reads back as the same double, which
// drops the point from whole values: 1.0 gives 1 and -0.0 gives -0, so .0 is appended. 1e-7 gives
// 1e-07, whose exponent already marks it real. 32 bytes exceed the longest shortest form of a
// double.
void appendReal(std::string &out, double v) {
    // JSON has no spelling for these; the usual extension is clearer than a lossy null.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view digits(buf, std::size_t(end - buf));
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

// Recurses for list items and map entries, one level of C++ stack per level of nesting; the final
// branch is the map, whose entries keep their stored order and carry a key that is itself a box
// value.
void appendValue(std::string &out, const BoxValue &value) {
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                appendReal(out, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, QString>) {
                appendString(out, v);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                out += '[';
                for (qsizetype i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ", ";
                    appendString(out, v[i]);
                }
                out += ']';
            } else if constexpr (std::is_same_v<T, BoxValue::List>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ", ";
                    appendValue(out, v[i]);
                }
                out += ']';
            } else {
                out += '{';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ", ";
                    const BoxValue &key = v[i].key;
                    if (key.isText()) {
                        appendString(out, key.toText());
                    } else {
                        // JSON object keys are strings: a key of another kind shows as
                        // its own JSON text.
                        std::string keyText;
                        // For example an integer key 3 becomes "3" and a null key "null".
                        appendValue(keyText, key);
                        appendString(out, QString::fromStdString(keyText));
                    }
                    out += ": ";
                    appendValue(out, v[i].value);
                }
                out += '}';
            }
        },
        value.variant());
}

// Holds the text by reference, so the string must outlive the parser; parseBoxJson builds and uses
// it within one expression. Positions count UTF-16 units, so a character outside the BMP counts as
// two.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // The whole text must be one value with only JSON whitespace around it; for the input "x" y
    // the string parses and the trailing y fails.
    BoxValue document() {
        skipSpace();
        BoxValue value = parseValue(0);
        skipSpace();
        if (!atEnd())
            fail(QStringLiteral("unexpected text after the value"));
        return value;
    }

private:
    // A valid document whose value the store cannot hold as written.
    [[noreturn]] void refuse(const QString &what) const {
        throw JsonError(QStringLiteral("Cannot store the value at character %1: %2.")
                            .arg(m_pos + 1)
                            .arg(what)
                            .toStdString());
    }

    [[noreturn]] void fail(const QString &what) const {
        throw JsonError(QStringLiteral("Invalid JSON at character %1: %2.")
                            .arg(m_pos + 1)
                            .arg(what)
                            .toStdString());
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // 0 past the end, which matches none of the characters the grammar looks for.
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_pos].unicode(); }
    bool isDigit(char16_t c) const { return c >= u'0' && c <= u'9'; }

    void skipSpace() {
        while (!atEnd() &&
               (peek() == u' ' || peek() == u'\t' || peek() == u'\n' || peek() == u'\r'))
            ++m_pos;
    }

    void expect(char16_t c, const QString &what) {
        if (peek() != c)
            fail(what);
        ++m_pos;
    }

    // Depth is 0 for the top value and one more inside each array or object, so any value inside
    // more than 200 enclosing containers is refused. Literals match by prefix: tru fails, while
    // trueX yields true here and leaves X for document to reject. Only '-' or a digit leads to
    // parseNumber, so .5 and NaN fail as expected a value.
    BoxValue parseValue(int depth) {
        if (depth > kMaxDepth)
            refuse(QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth));
        if (atEnd())
            fail(QStringLiteral("unexpected end of input"));
        const char16_t c = peek();
        if (c == u'{')
            return parseObject(depth);
        if (c == u'[')
            return parseArray(depth);
        if (c == u'"')
            return parseString();
        if (c == u'-' || isDigit(c))
            return parseNumber();
        if (m_text.mid(m_pos, 4) == QLatin1String("true")) {
            m_pos += 4;
            return true;
        }
        if (m_text.mid(m_pos, 5) == QLatin1String("false")) {
            m_pos += 5;
            return false;
        }
        if (m_text.mid(m_pos, 4) == QLatin1String("null")) {
            m_pos += 4;
            return nullptr;
        }
        fail(QStringLiteral("expected a value"));
    }

    BoxValue parseObject(int depth) {
        ++m_pos; // '{'
        BoxValue::Map map;
        QSet<QString> seen;
        skipSpace();
        if (peek() == u'}') {
            ++m_pos;
            return map;
        }
        for (;;) {
            if (peek() != u'"')
                fail(QStringLiteral("expected a string key"));
            const qsizetype keyAt = m_pos;
            QString key = parseString();
            // A map may hold a key once only in the document's meaning; keeping both would
            // store something the author never saw.
            if (seen.contains(key)) {
                m_pos = keyAt;
                fail(QStringLiteral("duplicate key \"%1\"").arg(key));
            }
            seen.insert(key);
            skipSpace();
            expect(u':', QStringLiteral("expected ':'"));
            skipSpace();
            BoxValue value = parseValue(depth + 1);
            map.push_back(BoxMapEntry{BoxValue(std::move(key)), std::move(value)});
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                skipSpace();
                continue;
            }
            expect(u'}', QStringLiteral("expected ',' or '}'"));
            return map;
        }
    }

    // An empty array becomes an empty text list. Items are parsed as general values and, if every
    // one is a text, rebuilt as a QStringList, so ["x", "ÿ"] becomes a text list and [1, "a"]
    // stays a general list. A trailing comma leaves ']' where a value is expected.
    BoxValue parseArray(int depth) {
        ++m_pos; // '['
        BoxValue::List items;
        skipSpace();
        bool allTexts = true;
        if (peek() == u']') {
            ++m_pos;
            return QStringList(); // every item (of none) is a text
        }
        for (;;) {
            BoxValue item = parseValue(depth + 1);
            allTexts = allTexts && item.isText();
            items.push_back(std::move(item));
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                skipSpace();
                continue;
            }
            expect(u']', QStringLiteral("expected ',' or ']'"));
            break;
        }
        if (!allTexts)
            return items;
        QStringList texts;
        texts.reserve(qsizetype(items.size()));
        for (const BoxValue &item : items)
            texts.append(item.toText());
        return texts;
    }

    // Reads exactly four hex digits of either case, advancing m_pos past each, into one UTF-16
    // unit: 00e9 gives 0xE9. Running out of text fails as unterminated, any other character as not
    // hexadecimal.
    char16_t hexUnit() {
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i, ++m_pos) {
            const char16_t c = peek();
            int digit;
            if (atEnd())
                fail(QStringLiteral("unterminated \\u escape"));
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                fail(QStringLiteral("expected a hexadecimal digit"));
            unit = char16_t(unit * 16 + digit);
        }
        return unit;
    }

    // Starts on the opening quote and returns after the closing one. Unescaped characters are
    // copied unit by unit, and raw characters below 0x20, such as a literal tab, are refused.
    // After a backslash one escape character is read, and m_pos already points past it when the
    // switch runs.
    QString parseString() {
        ++m_pos; // opening quote
        QString out;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("unterminated string"));
            const char16_t c = peek();
            if (c == u'"') {
                ++m_pos;
                return out;
            }
            if (c < 0x20)
                fail(QStringLiteral("control character in a string (escape it)"));
            if (c != u'\\') {
                out.append(QChar(c));
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (atEnd())
                fail(QStringLiteral("unterminated string"));
            const char16_t e = peek();
            ++m_pos;
            switch (e) {
            case u'"':
            case u'\\':
            case u'/':
                out.append(QChar(e));
                break;
            case u'b':
                out.append(u'\b');
                break;
            case u'f':
                out.append(u'\f');
                break;
            case u'n':
                out.append(u'\n');
                break;
            case u'r':
                out.append(u'\r');
                break;
            case u't':
                out.append(u'\t');
                break;
            case u'u': {
                // Points at the backslash, where each surrogate error is reported.
                const qsizetype escapeAt = m_pos - 2;
                const char16_t unit = hexUnit();
                // Text is stored as UTF-8, which cannot hold half a surrogate pair.
                if (QChar::isLowSurrogate(unit)) {
                    m_pos = escapeAt;
                    fail(QStringLiteral("lone surrogate in \\u escape"));
                }
                if (QChar::isHighSurrogate(unit)) {
                    if (m_text.mid(m_pos, 2) != QLatin1String("\\u")) {
                        m_pos = escapeAt;
                        fail(QStringLiteral("lone surrogate in \\u escape"));
                    }
                    m_pos += 2;
                    const char16_t low = hexUnit();
                    if (!QChar::isLowSurrogate(low)) {
                        m_pos = escapeAt;
                        fail(QStringLiteral("lone surrogate in \\u escape"));
                    }
                    out.append(QChar(unit));
                    out.append(QChar(low));
                } else {
                    out.append(QChar(unit));
                }
                break;
            }
            default:
                m_pos -= 2;
                fail(QStringLiteral("unknown escape"));
            }
        }
    }

    // Scans the JSON number grammar first and converts afterwards. A leading 0 takes one digit, so
    // for 01 the number ends after the 0 and document rejects the 1. A point or exponent makes the
    // value real and needs a digit after it, which fails 1. and 1e; a lone - fails as invalid.
    BoxValue parseNumber() {
        const qsizetype start = m_pos;
        if (peek() == u'-')
            ++m_pos;
        if (peek() == u'0') {
            ++m_pos;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_pos;
        } else {
            fail(QStringLiteral("invalid number"));
        }
        bool real = false;
        if (peek() == u'.') {
            real = true;
            ++m_pos;
            if (!isDigit(peek()))
                fail(QStringLiteral("expected a digit after the decimal point"));
            while (isDigit(peek()))
                ++m_pos;
        }
        if ((peek() == u'e' || peek() == u'E')) {
            real = true;
            ++m_pos;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            if (!isDigit(peek()))
                fail(QStringLiteral("expected a digit in the exponent"));
            while (isDigit(peek()))
                ++m_pos;
        }
        // The token holds only ASCII characters, so its UTF-8 bytes match it char for char.
        const std::string token = m_text.mid(start, m_pos - start).toStdString();
        const char *first = token.data();
        const char *last = token.data() + token.size();
        if (real) {
            double d = 0;
            // from_chars reports an error for a value beyond the double range, such as 1e400,
            // which is refused rather than turned into infinity.
            const auto [end, ec] = std::from_chars(first, last, d);
            if (ec != std::errc() || end != last) {
                m_pos = start;
                refuse(
                    QStringLiteral("number %1 is out of range").arg(QString::fromStdString(token)));
            }
            return d;
        }
        // Digits past the int64 range fail in from_chars. Otherwise the integer goes to double and
        // back: 9007199254740993 becomes 9007199254740992 as a double and is refused, while
        // 9007199254740992 passes. The 9.2e18 bound is tested first so the cast back to int64 only
        // sees doubles inside its range. -0 without a point is the integer 0.
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(first, last, n);
        // The file holds integers as doubles: refuse one that would read back as another
        // number (or not at all, past the decoder's range).
        const double asStored = double(n);
        if (ec != std::errc() || end != last || !(std::fabs(asStored) < 9.2e18) ||
            std::int64_t(asStored) != n) {
            m_pos = start;
            refuse(QStringLiteral("integer %1 would not read back exactly")
                       .arg(QString::fromStdString(token)));
        }
        return n;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::string boxValueToJson(const BoxValue &value) {
    std::string out;
    appendValue(out, value);
    return out;
}

// An integer key prints bare and a text key quoted, so the integer 7 and the text "7" stay apart
// in the listing as 7 and "7".
std::string boxKeyToJson(const BoxKey &key) {
    std::string out;
    if (const auto *i = std::get_if<std::uint32_t>(&key))
        out = std::to_string(*i);
    else
        appendString(out, std::get<QString>(key));
    return out;
}

BoxValue parseBoxJson(const QString &text) {
    return Parser(text).document();
}

} // namespace tessivar::tools
