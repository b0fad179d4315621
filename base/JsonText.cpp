#include "base/JsonText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ulvo {

namespace {

// Where the writers below put JSON text: its bytes, and the white space that only pretty text
// has (line breaks, indentation, the spaces around a member's colon).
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
        qsizetype length = 2;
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

template <class Sink> void writeString(Sink &out, std::string_view text)
{
    out.put('"');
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
    out.put('"');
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

// What write() writes for the value that JSON text holds, written from the parser's events as
// they come, without the value: a selection of hundreds of megabytes is laid out again without a
// tree of hundreds of megabytes more, built and freed. An array or object is opened once its
// first member or element shows that it is not empty. Refuses what the tree builder refuses:
// more than kMaximumJsonDepth arrays and objects inside one another.
template <class Sink> class LayoutWriter
{
public:
    explicit LayoutWriter(Sink &out) : m_out(out) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return scalar(OrderedJson(nullptr)); }
    bool boolean(bool value) { return scalar(OrderedJson(value)); }
    bool number_integer(OrderedJson::number_integer_t value) { return scalar(OrderedJson(value)); }
    bool number_unsigned(OrderedJson::number_unsigned_t value)
    {
        return scalar(OrderedJson(value));
    }
    bool number_float(OrderedJson::number_float_t value, const OrderedJson::string_t &)
    {
        return scalar(OrderedJson(value));
    }
    bool string(OrderedJson::string_t &value)
    {
        beginValue();
        writeString(m_out, value);
        return !m_out.full();
    }
    bool binary(OrderedJson::binary_t &) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool key(OrderedJson::string_t &name)
    {
        writeOpening();
        if (!std::exchange(m_levels.back().first, false))
            m_out.put(',');
        m_out.newline(int(m_levels.size()));
        writeString(m_out, name);
        m_out.memberSeparator();
        return !m_out.full();
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &)
    {
        return false;
    }

private:
    struct Level
    {
        bool object;
        bool first;
    };

    // The opening of the innermost array or object, once it is known not to be empty.
    void writeOpening()
    {
        if (std::exchange(m_opened, false))
            m_out.put(m_levels.back().object ? '{' : '[');
    }
    // Where an element begins; a member's value follows its name.
    void beginValue()
    {
        if (m_levels.empty() || m_levels.back().object)
            return;
        writeOpening();
        if (!std::exchange(m_levels.back().first, false))
            m_out.put(',');
        m_out.newline(int(m_levels.size()));
    }
    bool scalar(const OrderedJson &value)
    {
        beginValue();
        writeScalar(m_out, value);
        return !m_out.full();
    }
    bool open(bool object)
    {
        beginValue();
        if (int(m_levels.size()) >= kMaximumJsonDepth) {
            m_tooDeep = true;
            return false;
        }
        m_levels.push_back({object, true});
        m_opened = true;
        return !m_out.full();
    }
    bool close()
    {
        const bool object = m_levels.back().object;
        if (std::exchange(m_opened, false)) {
            m_out.put(object ? "{}" : "[]");
        } else {
            m_out.newline(int(m_levels.size()) - 1);
            m_out.put(object ? '}' : ']');
        }
        m_levels.pop_back();
        return !m_out.full();
    }

    Sink &m_out;
    std::vector<Level> m_levels;
    bool m_opened = false;
    bool m_tooDeep = false;
};

// Runs `writer` over the text; nlohmann's parser throws only for what text cannot announce.
template <class Writer> bool layOut(QByteArrayView text, Writer &writer)
{
    try {
        return OrderedJson::sax_parse(text.begin(), text.end(), &writer);
    } catch (const nlohmann::json::exception &) {
        return false;
    }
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
    const qsizetype prettyLimit = std::min(
        maximumSize, std::max(kPrettyJsonAllowance, length.compact() * kMaximumPrettyJsonGrowth));
    const bool pretty = length.pretty() <= prettyLimit;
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
    LayoutWriter measure(length);
    if (!layOut(text, measure)) {
        if (stop.stopped())
            return JsonParseError::stopped;
        if (measure.tooDeep())
            return JsonParseError::nestedTooDeeply;
        if (length.full())
            return std::optional<QByteArray>();
        return JsonParseError::invalid;
    }
    const qsizetype prettyLimit = std::min(
        maximumSize, std::max(kPrettyJsonAllowance, length.compact() * kMaximumPrettyJsonGrowth));
    const bool pretty = length.pretty() <= prettyLimit;
    QByteArray out;
    out.reserve(pretty ? length.pretty() : length.compact());
    TextSink sink(out, pretty, &stop);
    LayoutWriter write(sink);
    if (!layOut(text, write))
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
