#include "base/JsonText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <utility>
#include <vector>

namespace ulvo {

namespace {

// Asks `shouldStop` once every few thousand calls, and keeps a true answer: the sinks are asked
// whether they are full after every value, and laying out hundreds of megabytes takes seconds.
class StopPoll
{
public:
    explicit StopPoll(const std::function<bool()> &shouldStop) : m_shouldStop(shouldStop) {}

    bool stopped()
    {
        if (!m_stopped && m_shouldStop && ++m_calls % kCallsPerPoll == 0)
            m_stopped = m_shouldStop();
        return m_stopped;
    }

private:
    static constexpr unsigned kCallsPerPoll = 4096;
    const std::function<bool()> &m_shouldStop;
    unsigned m_calls = 0;
    bool m_stopped = false;
};

// Where the writers below put JSON text: its bytes, and the white space that only pretty text
// has (line breaks, indentation, the spaces around a member's colon).
class TextSink
{
public:
    TextSink(QByteArray &out, bool pretty, StopPoll *stop = nullptr)
        : m_out(out), m_pretty(pretty), m_stop(stop)
    {}

    void put(char c) { m_out += c; }
    void put(QByteArrayView text) { m_out += text; }
    void newline(int level)
    {
        if (!m_pretty)
            return;
        m_out += '\n';
        m_out.append(qsizetype(level) * 2, ' ');
    }
    void memberSeparator() { m_out += m_pretty ? " : " : ":"; }
    bool full() const { return m_stop && m_stop->stopped(); }

private:
    QByteArray &m_out;
    bool m_pretty;
    StopPoll *m_stop;
};

// Counts what the writers would write, compact and pretty at once, without building either. It
// is full once the compact text passes `limit`, and the walk stops there, so measuring a value
// whose text would be huge costs no more than the limit.
class LengthSink
{
public:
    explicit LengthSink(qsizetype limit, StopPoll *stop = nullptr) : m_limit(limit), m_stop(stop) {}

    void put(char) { ++m_compact; }
    void put(QByteArrayView text) { m_compact += text.size(); }
    void putLength(qsizetype length) { m_compact += length; }
    void putString(std::string_view text)
    {
        m_compact += 2;
        putStringPart(text);
    }
    void putStringPart(std::string_view text)
    {
        qsizetype length = 0;
        for (unsigned char c : text)
            length += kEscapedLength[c];
        m_compact += length;
    }
    void newline(int level) { m_layout += 1 + qsizetype(level) * 2; }
    void memberSeparator()
    {
        ++m_compact;
        m_layout += 2;
    }
    bool full() const { return m_compact > m_limit || (m_stop && m_stop->stopped()); }

    qsizetype compact() const { return m_compact; }
    qsizetype pretty() const { return m_compact + m_layout; }

private:
    // What writeString writes for each byte: strings are most of a value's text, and a table
    // keeps measuring them well below the cost of writing them.
    static constexpr auto kEscapedLength = [] {
        std::array<unsigned char, 256> lengths{};
        for (int c = 0; c < 256; ++c) {
            if (c == '"' || c == '\\' || c == '/' || c == '\b' || c == '\f' || c == '\n' ||
                c == '\r' || c == '\t')
                lengths[c] = 2;
            else
                lengths[c] = c < 0x20 ? 6 : 1;
        }
        return lengths;
    }();

    qsizetype m_limit;
    StopPoll *m_stop;
    qsizetype m_compact = 0;
    qsizetype m_layout = 0;
};

// The text of a string between its quotes.
template <class Sink> void writeStringPart(Sink &out, std::string_view text)
{
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out.put("\\\"");
            break;
        case '\\':
            out.put("\\\\");
            break;
        case '/':
            out.put("\\/");
            break;
        case '\b':
            out.put("\\b");
            break;
        case '\f':
            out.put("\\f");
            break;
        case '\n':
            out.put("\\n");
            break;
        case '\r':
            out.put("\\r");
            break;
        case '\t':
            out.put("\\t");
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out.put(QByteArrayView(escaped));
            } else {
                out.put(char(c));
            }
        }
    }
}

template <class Sink> void writeString(Sink &out, std::string_view text)
{
    out.put('"');
    writeStringPart(out, text);
    out.put('"');
}

void writeStringPart(LengthSink &out, std::string_view text)
{
    out.putStringPart(text);
}

void writeString(LengthSink &out, std::string_view text)
{
    out.putString(text);
}

template <class Sink> void writeScalar(Sink &out, const OrderedJson &value)
{
    switch (value.type()) {
    case OrderedJson::value_t::string:
        writeString(out, value.get_ref<const std::string &>());
        break;
    case OrderedJson::value_t::number_float:
        out.put(jsonNumberText(value.get<double>()).toUtf8());
        break;
    default:
        // null, booleans and integers: nlohmann's text is already the shortest exact form.
        out.put(QByteArrayView(value.dump()));
    }
}

// The lengths of what writeScalar writes, without making the text of every number and literal.
void writeScalar(LengthSink &out, const OrderedJson &value)
{
    const auto digits = [](std::uint64_t magnitude) {
        qsizetype count = 1;
        for (; magnitude >= 10; magnitude /= 10)
            ++count;
        return count;
    };
    switch (value.type()) {
    case OrderedJson::value_t::string:
        out.putString(value.get_ref<const std::string &>());
        break;
    case OrderedJson::value_t::number_unsigned:
        out.putLength(digits(value.get<std::uint64_t>()));
        break;
    case OrderedJson::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        out.putLength(number < 0 ? 1 + digits(0 - std::uint64_t(number))
                                 : digits(std::uint64_t(number)));
        break;
    }
    case OrderedJson::value_t::boolean:
        out.putLength(value.get<bool>() ? 4 : 5);
        break;
    case OrderedJson::value_t::number_float:
        out.put(jsonNumberText(value.get<double>()).toUtf8());
        break;
    default:
        out.put(QByteArrayView(value.dump()));
    }
}

// False once the sink is full, with the text cut short.
template <class Sink> bool write(Sink &out, const OrderedJson &value, int depth)
{
    if (value.is_object()) {
        if (value.empty()) {
            out.put("{}");
            return !out.full();
        }
        out.put('{');
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out.put(',');
            first = false;
            out.newline(depth + 1);
            writeString(out, key);
            out.memberSeparator();
            if (!write(out, member, depth + 1))
                return false;
        }
        out.newline(depth);
        out.put('}');
    } else if (value.is_array()) {
        if (value.empty()) {
            out.put("[]");
            return !out.full();
        }
        out.put('[');
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out.put(',');
            first = false;
            out.newline(depth + 1);
            if (!write(out, element, depth + 1))
                return false;
        }
        out.newline(depth);
        out.put(']');
    } else {
        writeScalar(out, value);
    }
    return !out.full();
}

QByteArray written(const OrderedJson &value, bool pretty)
{
    QByteArray out;
    TextSink sink(out, pretty);
    write(sink, value, 0);
    return out;
}

// nlohmann's own tree builder, stopped at the first array or object past kMaximumJsonDepth.
// Parsing itself keeps its nesting on the heap, but the tree it builds is copied recursively
// whenever an object grows (its members live in a vector of pairs that cannot be moved without
// the risk of a throw), so a deep value followed by a member overflowed the stack.
class DepthBoundedBuilder
{
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<OrderedJson>;

    explicit DepthBoundedBuilder(OrderedJson &root) : m_dom(root, false) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(OrderedJson::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(OrderedJson::number_unsigned_t value)
    {
        return m_dom.number_unsigned(value);
    }
    bool number_float(OrderedJson::number_float_t value, const OrderedJson::string_t &text)
    {
        return m_dom.number_float(value, text);
    }
    bool string(OrderedJson::string_t &value) { return m_dom.string(value); }
    bool binary(OrderedJson::binary_t &value) { return m_dom.binary(value); }
    bool start_object(std::size_t size) { return enter() && m_dom.start_object(size); }
    bool key(OrderedJson::string_t &name) { return m_dom.key(name); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error)
    {
        return m_dom.parse_error(position, token, error);
    }

private:
    bool enter()
    {
        if (++m_depth <= kMaximumJsonDepth)
            return true;
        m_tooDeep = true;
        return false;
    }

    Dom m_dom;
    int m_depth = 0;
    bool m_tooDeep = false;
};

// What write() writes for the value that JSON text holds, written as the text is read, without
// the value: a selection of hundreds of megabytes is laid out again without a tree of hundreds of
// megabytes more, built and freed, and a long string is copied in runs, not a byte at a time.
// Reads JSON as the parser does (a number becomes the integer or double the parser would make,
// a string's escapes the characters they stand for, a lone surrogate escape is refused) and
// refuses what the tree builder refuses: more than kMaximumJsonDepth arrays and objects inside one
// another. The text must be UTF-8.
template <class Sink> class Relayout
{
public:
    Relayout(QByteArrayView text, Sink &out)
        : m_at(text.data()), m_end(text.data() + text.size()), m_out(out)
    {}

    enum class Outcome { Written, Full, Invalid, TooDeep };

    Outcome run()
    {
        skipSpace();
        if (!value(0))
            return m_outcome;
        skipSpace();
        return m_at == m_end ? Outcome::Written : Outcome::Invalid;
    }

private:
    bool fail(Outcome outcome)
    {
        m_outcome = outcome;
        return false;
    }
    bool going() { return m_out.full() ? fail(Outcome::Full) : true; }
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool value(int depth)
    {
        if (m_at == m_end)
            return fail(Outcome::Invalid);
        switch (*m_at) {
        case '{':
        case '[':
            return container(depth);
        case '"':
            return string() && going();
        case 't':
            return literal("true", OrderedJson(true));
        case 'f':
            return literal("false", OrderedJson(false));
        case 'n':
            return literal("null", OrderedJson(nullptr));
        default:
            return number();
        }
    }
    bool container(int depth)
    {
        const bool object = *m_at == '{';
        const char close = object ? '}' : ']';
        if (depth >= kMaximumJsonDepth)
            return fail(Outcome::TooDeep);
        ++m_at;
        if (take(close)) {
            m_out.put(object ? "{}" : "[]");
            return going();
        }
        m_out.put(object ? '{' : '[');
        for (bool first = true;; first = false) {
            if (!first)
                m_out.put(',');
            m_out.newline(depth + 1);
            skipSpace();
            if (object) {
                if (m_at == m_end || *m_at != '"' || !string() || !take(':'))
                    return fail(m_outcome == Outcome::Written ? Outcome::Invalid : m_outcome);
                m_out.memberSeparator();
                skipSpace();
            }
            if (!value(depth + 1))
                return false;
            if (take(close))
                break;
            if (!take(','))
                return fail(Outcome::Invalid);
        }
        m_out.newline(depth);
        m_out.put(close);
        return going();
    }
    bool literal(std::string_view word, const OrderedJson &value)
    {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return fail(Outcome::Invalid);
        m_at += word.size();
        writeScalar(m_out, value);
        return going();
    }
    // The integer the parser makes of an integer token, and of anything else, or an integer
    // past 64 bits, the double strtod makes.
    bool number()
    {
        const char *begin = m_at;
        const auto digits = [this] {
            const char *start = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at != start;
        };
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return fail(Outcome::Invalid);
        bool integer = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            integer = false;
            if (!digits())
                return fail(Outcome::Invalid);
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            integer = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return fail(Outcome::Invalid);
        }
        const std::string token(begin, m_at);
        if (integer) {
            errno = 0;
            char *end = nullptr;
            if (token.front() == '-') {
                const long long number = std::strtoll(token.c_str(), &end, 10);
                if (errno == 0) {
                    writeScalar(m_out, OrderedJson(std::int64_t(number)));
                    return going();
                }
            } else {
                const unsigned long long number = std::strtoull(token.c_str(), &end, 10);
                if (errno == 0) {
                    writeScalar(m_out, OrderedJson(std::uint64_t(number)));
                    return going();
                }
            }
        }
        // In the C locale: the application's own may write the decimal point otherwise.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        errno = 0;
        const double number = ::strtod_l(token.c_str(), nullptr, cLocale);
        // The parser refuses a number too large for a double.
        if (errno == ERANGE && std::isinf(number))
            return fail(Outcome::Invalid);
        writeScalar(m_out, OrderedJson(number));
        return going();
    }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // The four hex digits after "\u", or -1.
    int hexUnit()
    {
        if (m_end - m_at < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_at[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        m_at += 4;
        return unit;
    }
    // The character an escape stands for, as writeString writes it.
    bool escaped()
    {
        if (m_at == m_end)
            return fail(Outcome::Invalid);
        const char c = *m_at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            m_out.put('\\');
            m_out.put(c);
            return true;
        case 'u':
            break;
        default:
            return fail(Outcome::Invalid);
        }
        int unit = hexUnit();
        if (unit < 0)
            return fail(Outcome::Invalid);
        char32_t code = char32_t(unit);
        if (unit >= 0xdc00 && unit <= 0xdfff)
            return fail(Outcome::Invalid);
        if (unit >= 0xd800 && unit <= 0xdbff) {
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return fail(Outcome::Invalid);
            m_at += 2;
            const int low = hexUnit();
            if (low < 0xdc00 || low > 0xdfff)
                return fail(Outcome::Invalid);
            code = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(low) - 0xdc00);
        }
        char utf8[4];
        int length = 0;
        if (code < 0x80) {
            utf8[length++] = char(code);
        } else if (code < 0x800) {
            utf8[length++] = char(0xc0 | (code >> 6));
            utf8[length++] = char(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            utf8[length++] = char(0xe0 | (code >> 12));
            utf8[length++] = char(0x80 | ((code >> 6) & 0x3f));
            utf8[length++] = char(0x80 | (code & 0x3f));
        } else {
            utf8[length++] = char(0xf0 | (code >> 18));
            utf8[length++] = char(0x80 | ((code >> 12) & 0x3f));
            utf8[length++] = char(0x80 | ((code >> 6) & 0x3f));
            utf8[length++] = char(0x80 | (code & 0x3f));
        }
        writeStringPart(m_out, std::string_view(utf8, std::size_t(length)));
        return true;
    }
    // A string token, written as writeString writes the text it stands for.
    bool string()
    {
        ++m_at;
        m_out.put('"');
        for (;;) {
            const char *run = m_at;
            while (m_at != m_end && !kSpecial[static_cast<unsigned char>(*m_at)])
                ++m_at;
            if (m_at != run) {
                m_out.put(QByteArrayView(run, m_at - run));
                if (m_out.full())
                    return fail(Outcome::Full);
            }
            if (m_at == m_end)
                return fail(Outcome::Invalid);
            const char c = *m_at++;
            if (c == '"')
                break;
            if (c == '/')
                m_out.put("\\/");
            else if (c == '\\') {
                if (!escaped())
                    return false;
            } else {
                // A control character that the text holds as it is.
                return fail(Outcome::Invalid);
            }
        }
        m_out.put('"');
        return true;
    }

    // What ends a run of a string's bytes that are written as they are.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> special{};
        for (int c = 0; c < 0x20; ++c)
            special[std::size_t(c)] = true;
        special['"'] = special['\\'] = special['/'] = true;
        return special;
    }();

    const char *m_at;
    const char *m_end;
    Sink &m_out;
    Outcome m_outcome = Outcome::Written;
};

// Whether a value that `length` measured is written pretty: unless that would pass the maximum, or
// grow the compact text past the allowance more than kMaximumPrettyJsonGrowth times.
bool writesPretty(const LengthSink &length, qsizetype maximumSize)
{
    const qsizetype prettyLimit = std::min(
        maximumSize, std::max(kPrettyJsonAllowance, length.compact() * kMaximumPrettyJsonGrowth));
    return length.pretty() <= prettyLimit;
}

QString typeName(const OrderedJson &value)
{
    return QString::fromLatin1(value.type_name());
}

} // namespace

QString jsonNumberText(double value)
{
    // 2^63 is exactly representable; every whole double below it fits a qint64.
    constexpr double int64Limit = 9223372036854775808.0;
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < int64Limit)
        return QString::number(qint64(value));
    return QString::fromStdString(OrderedJson(value).dump());
}

QByteArray prettyJson(const OrderedJson &value)
{
    return written(value, true);
}

QByteArray compactJson(const OrderedJson &value)
{
    return written(value, false);
}

void PrettyJsonStringArray::append(std::string_view utf8)
{
    TextSink out(m_text, true);
    out.put(m_text.isEmpty() ? '[' : ',');
    out.newline(1);
    writeString(out, utf8);
}

QByteArray PrettyJsonStringArray::finish() &&
{
    if (m_text.isEmpty())
        return QByteArrayLiteral("[]");
    TextSink out(m_text, true);
    out.newline(0);
    out.put(']');
    return std::move(m_text);
}

std::optional<QByteArray> boundedPrettyJson(const OrderedJson &value, qsizetype maximumSize)
{
    LengthSink length(maximumSize);
    if (!write(length, value, 0))
        return std::nullopt;
    const bool pretty = writesPretty(length, maximumSize);
    QByteArray out;
    out.reserve(pretty ? length.pretty() : length.compact());
    TextSink sink(out, pretty);
    write(sink, value, 0);
    return out;
}

Result<std::optional<QByteArray>, JsonParseError>
boundedPrettyJsonText(QByteArrayView text, qsizetype maximumSize,
                      const std::function<bool()> &shouldStop)
{
    StopPoll stop(shouldStop);
    LengthSink length(maximumSize, &stop);
    switch (Relayout(text, length).run()) {
    case Relayout<LengthSink>::Outcome::Written:
        break;
    case Relayout<LengthSink>::Outcome::Full:
        if (stop.stopped())
            return JsonParseError::stopped;
        return std::optional<QByteArray>();
    case Relayout<LengthSink>::Outcome::Invalid:
        return JsonParseError::invalid;
    case Relayout<LengthSink>::Outcome::TooDeep:
        return JsonParseError::nestedTooDeeply;
    }
    const bool pretty = writesPretty(length, maximumSize);
    QByteArray out;
    out.reserve(pretty ? length.pretty() : length.compact());
    TextSink sink(out, pretty, &stop);
    if (Relayout(text, sink).run() != Relayout<TextSink>::Outcome::Written)
        return JsonParseError::stopped;
    return std::optional<QByteArray>(std::move(out));
}

Result<OrderedJson, JsonParseError> parseJsonText(QByteArrayView text)
{
    OrderedJson parsed;
    DepthBoundedBuilder builder(parsed);
    try {
        if (OrderedJson::sax_parse(text.begin(), text.end(), &builder))
            return parsed;
    } catch (const nlohmann::json::exception &) {
        // The builder throws only for an array or object announced as larger than memory, which
        // text cannot announce; still, no exception of nlohmann's may leave here.
    }
    return builder.tooDeep() ? JsonParseError::nestedTooDeeply : JsonParseError::invalid;
}

std::optional<OrderedJson> parseJson(QByteArrayView text)
{
    auto parsed = parseJsonText(text);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed).value();
}

QString nestedTooDeeplyReason()
{
    return QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaximumJsonDepth);
}

namespace JsonMember {

CodingError typeMismatch(const QString &expected, const QStringList &path)
{
    return {CodingError::Kind::typeMismatch, QStringLiteral("Expected %1.").arg(expected), path};
}

CodingResult<const OrderedJson *> require(const OrderedJson &object, const char *name,
                                          const QStringList &path)
{
    const QStringList memberPath = path + QStringList{QString::fromLatin1(name)};
    if (!object.is_object())
        return typeMismatch(QStringLiteral("an object"), path);
    const auto it = object.find(name);
    if (it == object.end())
        return CodingError{
            CodingError::Kind::keyNotFound,
            QStringLiteral("No value associated with key \"%1\".").arg(QString::fromLatin1(name)),
            memberPath};
    return &*it;
}

CodingResult<QString> string(const OrderedJson &object, const char *name, const QStringList &path)
{
    auto member = require(object, name, path);
    if (!member)
        return member.error();
    if (!(*member)->is_string())
        return typeMismatch(QStringLiteral("a string but found %1").arg(typeName(**member)),
                            path + QStringList{QString::fromLatin1(name)});
    return toQString((*member)->get_ref<const std::string &>());
}

CodingResult<bool> boolean(const OrderedJson &object, const char *name, const QStringList &path)
{
    auto member = require(object, name, path);
    if (!member)
        return member.error();
    if (!(*member)->is_boolean())
        return typeMismatch(QStringLiteral("a boolean but found %1").arg(typeName(**member)),
                            path + QStringList{QString::fromLatin1(name)});
    return (*member)->get<bool>();
}

CodingResult<qint64> integer(const OrderedJson &object, const char *name, const QStringList &path)
{
    auto member = require(object, name, path);
    if (!member)
        return member.error();
    return integerValue(**member, path + QStringList{QString::fromLatin1(name)});
}

CodingResult<qint64> integerValue(const OrderedJson &value, const QStringList &path)
{
    // A number above the signed range would wrap into another value (2^64 - 1 into -1).
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("Number %1 does not fit in a 64-bit integer.")
                               .arg(QString::fromStdString(value.dump())),
                           path};
    if (value.is_number_integer())
        return value.get<qint64>();
    // Readers accept whole numbers written with a fraction (40.0).
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return CodingError{
            CodingError::Kind::dataCorrupted,
            QStringLiteral("Number %1 is not a whole number.").arg(jsonNumberText(d)), path};
    }
    return typeMismatch(QStringLiteral("a number but found %1").arg(typeName(value)), path);
}

CodingResult<std::optional<QString>> optionalString(const OrderedJson &object, const char *name,
                                                    const QStringList &path)
{
    if (!object.is_object())
        return typeMismatch(QStringLiteral("an object"), path);
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::optional<QString>();
    if (!it->is_string())
        return typeMismatch(QStringLiteral("a string but found %1").arg(typeName(*it)),
                            path + QStringList{QString::fromLatin1(name)});
    return std::optional<QString>(toQString(it->get_ref<const std::string &>()));
}

} // namespace JsonMember

} // namespace ulvo
