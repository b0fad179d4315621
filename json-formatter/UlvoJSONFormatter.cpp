#include "json-formatter/UlvoJSONFormatter.h"

#include "base/JsonText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ulvo {

static_assert(UlvoJSONFormatter::kMaximumDepth == kMaximumJsonDepth,
              "text the parser refuses as too deep is not formatted either");

namespace {

using Error = JSONFormatterError;

// What the writer waits for next.
enum class Expect {
    topValue,        // the one value of the text
    topEnd,          // only white space may follow the top value
    valueOrClose,    // after "[", or after "," in an array (a trailing comma may close)
    valueAfterColon, // a member's value, or "," / "}" for a key without one
    keyOrClose,      // after "{", or after "," in an object
    colon,           // after a key: ":", or "," / "}" for a key without a value
    commaOrClose,    // after a complete element or member
};

enum class Token { bracket, string, primitive };

struct Frame
{
    bool isObject;
    qsizetype count;
    // The key of the member being written, for errors that concern it.
    qsizetype keyStart;
    qsizetype keyLength;
};

template <typename Char> bool isWhiteSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Char> bool isDigit(Char c)
{
    return c >= '0' && c <= '9';
}

template <typename Char> bool isHexDigit(Char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Char> bool isControl(Char c)
{
    return std::make_unsigned_t<Char>(c) < 0x20;
}

template <typename Char> bool isEscapeLetter(Char c)
{
    return c == '"' || c == '/' || c == '\\' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
           c == 't';
}

// true, false, null or a number (leading zeros are tolerated: they lose nothing).
template <typename Char> bool isPrimitive(std::basic_string_view<Char> text)
{
    const auto is = [&](std::string_view word) {
        return std::equal(text.begin(), text.end(), word.begin(), word.end());
    };
    if (is("true") || is("false") || is("null"))
        return true;
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (!digits())
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// One code point of UTF-8 at `i`, which moves past it; nothing for a malformed, overlong or
// surrogate sequence.
std::optional<char32_t> decodeUtf8(const char *text, qsizetype size, qsizetype &i)
{
    const uchar lead = uchar(text[i]);
    int length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (size - i < length)
        return std::nullopt;
    for (int k = 1; k < length; ++k) {
        const uchar next = uchar(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    i += length;
    return point;
}

// The formatter runs twice over the text: once counting the units it would write (which also
// validates), then writing them into a buffer of exactly that size, so the output is never
// reallocated or copied. Input and output are UTF-8 or UTF-16 units; only strings can hold
// other than ASCII, and UTF-8 strings written as UTF-16 are decoded on the way.
template <typename In, typename Out> class CountingSink
{
public:
    explicit CountingSink(qsizetype limit) : m_limit(limit) {}
    void put(char) { ++m_size; }
    void put(const In *data, qsizetype length)
    {
        if constexpr (sizeof(In) == sizeof(Out)) {
            m_size += length;
        } else {
            for (qsizetype i = 0; i < length;) {
                const auto point = decodeUtf8(data, length, i);
                if (!point) {
                    m_valid = false;
                    return;
                }
                m_size += *point >= 0x10000 ? 2 : 1;
            }
        }
    }
    void fill(char, qsizetype count) { m_size += count; }
    qsizetype size() const { return m_size; }
    // Counting stops being worth it once the output is longer than any text may format to.
    bool tooLong() const { return m_size > m_limit; }
    // False once a string was not valid UTF-8.
    bool valid() const { return m_valid; }

private:
    qsizetype m_limit;
    qsizetype m_size = 0;
    bool m_valid = true;
};

template <typename In, typename Out> class BufferSink
{
public:
    explicit BufferSink(Out *buffer) : m_begin(buffer), m_next(buffer) {}
    // Calls `observer` once the lines written reach its units.
    void watchHead(JSONFormatterHeadObserver *observer, qsizetype total)
    {
        m_observer = observer;
        m_total = total;
    }
    void put(char c)
    {
        *m_next++ = Out(c);
        if (c == '\n' && m_observer && m_next - m_begin >= m_observer->units) {
            JSONFormatterHeadObserver *observer = std::exchange(m_observer, nullptr);
            const qsizetype length = m_next - m_begin;
            if constexpr (sizeof(Out) == sizeof(QChar))
                observer->handler(QString(reinterpret_cast<const QChar *>(m_begin), length),
                                  m_total);
        }
    }
    void put(const In *data, qsizetype length)
    {
        if constexpr (sizeof(In) == sizeof(Out)) {
            std::memcpy(m_next, data, std::size_t(length) * sizeof(Out));
            m_next += length;
        } else {
            // Counted first: every sequence is valid here.
            for (qsizetype i = 0; i < length;) {
                const char32_t point = *decodeUtf8(data, length, i);
                if (point >= 0x10000) {
                    *m_next++ = Out(0xD800 + ((point - 0x10000) >> 10));
                    *m_next++ = Out(0xDC00 + ((point - 0x10000) & 0x3FF));
                } else {
                    *m_next++ = Out(point);
                }
            }
        }
    }
    void fill(char c, qsizetype count)
    {
        std::fill_n(m_next, count, Out(c));
        m_next += count;
    }
    // Its size was counted first.
    static constexpr bool tooLong() { return false; }

private:
    Out *m_begin;
    Out *m_next;
    JSONFormatterHeadObserver *m_observer = nullptr;
    qsizetype m_total = 0;
};

template <typename Char, typename Sink> class Writer
{
public:
    Writer(const Char *input, qsizetype size, const JSONFormatterOptions &options, Sink &sink)
        : m_in(input), m_size(size), m_out(sink), m_indentChar(options.useTabs ? '\t' : ' '),
          m_indentWidth(options.useTabs ? 1 : std::max(0, options.spaceWidth))
    {}

private:
    static Error refused() { return Error{}; }
    static Error at(qsizetype start, qsizetype length)
    {
        return Error{Error::Kind::InvalidJSON, start, length};
    }

    void indent(std::size_t depth) { m_out.fill(m_indentChar, qsizetype(depth) * m_indentWidth); }

    void separator(const Frame &frame)
    {
        if (frame.count > 0)
            m_out.put(',');
        m_out.put('\n');
    }

    // Where a value may start, and what it is written after. Returns an error when a value is
    // not allowed here.
    std::optional<Error> beginValue(qsizetype start, qsizetype length, Token token)
    {
        switch (m_expect) {
        case Expect::topValue:
            return std::nullopt;
        case Expect::valueOrClose: {
            Frame &frame = m_stack.back();
            separator(frame);
            indent(m_stack.size());
            ++frame.count;
            return std::nullopt;
        }
        case Expect::valueAfterColon:
            return std::nullopt;
        case Expect::keyOrClose:
            // Only strings name members.
            return refused();
        case Expect::colon:
            // A string here would have been taken for a second key; anything else is refused
            // as a whole.
            return token == Token::string ? at(start, length) : refused();
        case Expect::commaOrClose: {
            // A second value of one key names that key.
            const Frame &frame = m_stack.back();
            if (frame.isObject)
                return token == Token::primitive ? refused() : at(frame.keyStart, frame.keyLength);
            return at(start, length);
        }
        case Expect::topEnd:
            return at(start, length);
        }
        return refused();
    }

    void endValue() { m_expect = m_stack.empty() ? Expect::topEnd : Expect::commaOrClose; }

public:
    // Nothing when the text was written whole.
    std::optional<Error> parse()
    {
        qsizetype i = 0;
        while (i < m_size) {
            const Char c = m_in[i];
            if (isWhiteSpace(c)) {
                ++i;
                continue;
            }
            // Checked a token at a time, so no more than a token's worth is counted past it.
            if (m_out.tooLong())
                return Error{Error::Kind::TooLong};
            switch (c) {
            case '{':
            case '[': {
                if (auto error = beginValue(i, 1, Token::bracket))
                    return error;
                if (m_stack.size() >= std::size_t(UlvoJSONFormatter::kMaximumDepth))
                    return Error{Error::Kind::TooDeep};
                m_out.put(char(c));
                m_stack.push_back(Frame{c == '{', 0, 0, 0});
                m_expect = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
                ++i;
                break;
            }
            case '}':
            case ']': {
                if (m_stack.empty() || m_stack.back().isObject != (c == '}'))
                    return refused();
                const Frame frame = m_stack.back();
                m_stack.pop_back();
                if (frame.count > 0) {
                    m_out.put('\n');
                    indent(m_stack.size());
                }
                m_out.put(char(c));
                endValue();
                ++i;
                break;
            }
            case '"': {
                const qsizetype start = i + 1;
                qsizetype end = start;
                for (;;) {
                    // JSON strings carry control characters only escaped; raw ones (a NUL
                    // included) mean the text is not JSON.
                    if (end >= m_size || isControl(m_in[end]))
                        return refused();
                    if (m_in[end] == '"')
                        break;
                    if (m_in[end] == '\\') {
                        if (end + 1 >= m_size)
                            return refused();
                        const Char escaped = m_in[end + 1];
                        if (escaped == 'u') {
                            for (qsizetype h = end + 2; h < end + 6; ++h) {
                                if (h >= m_size || !isHexDigit(m_in[h]))
                                    return refused();
                            }
                            end += 6;
                            continue;
                        }
                        if (!isEscapeLetter(escaped))
                            return refused();
                        end += 2;
                        continue;
                    }
                    ++end;
                }
                const qsizetype length = end - start;
                if (m_expect == Expect::keyOrClose) {
                    Frame &frame = m_stack.back();
                    separator(frame);
                    indent(m_stack.size());
                    ++frame.count;
                    frame.keyStart = start;
                    frame.keyLength = length;
                    m_out.put('"');
                    m_out.put(m_in + start, length);
                    m_out.put('"');
                    m_out.put(':');
                    m_out.put(' ');
                    m_expect = Expect::colon;
                } else {
                    if (auto error = beginValue(start, length, Token::string))
                        return error;
                    m_out.put('"');
                    m_out.put(m_in + start, length);
                    m_out.put('"');
                    endValue();
                }
                i = end + 1;
                continue;
            }
            case ':':
                if (m_expect != Expect::colon)
                    return at(i, 1);
                m_expect = Expect::valueAfterColon;
                ++i;
                continue;
            case ',': {
                const bool afterKey =
                    m_expect == Expect::colon || m_expect == Expect::valueAfterColon;
                if (m_expect != Expect::commaOrClose && !afterKey)
                    return at(i, 1);
                m_expect = m_stack.back().isObject ? Expect::keyOrClose : Expect::valueOrClose;
                ++i;
                continue;
            }
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
            case 't':
            case 'f':
            case 'n': {
                qsizetype end = i;
                while (end < m_size) {
                    const Char p = m_in[end];
                    if (isWhiteSpace(p) || p == ',' || p == ']' || p == '}')
                        break;
                    const auto unit = std::make_unsigned_t<Char>(p);
                    if (unit < 32 || unit > 126)
                        return p == '\0' ? at(end, 1) : refused();
                    ++end;
                }
                // Only the top value may end with the text.
                if (end >= m_size && !m_stack.empty())
                    return refused();
                if (auto error = beginValue(i, end - i, Token::primitive))
                    return error;
                const std::basic_string_view<Char> token(m_in + i, std::size_t(end - i));
                if (!isPrimitive(token))
                    return at(i, end - i);
                m_out.put(token.data(), qsizetype(token.size()));
                endValue();
                i = end;
                continue;
            }
            case '\0':
                // Whatever follows a NUL would otherwise be lost.
                return at(i, 1);
            default:
                return refused();
            }
        }
        if (m_out.tooLong())
            return Error{Error::Kind::TooLong};
        if (!m_stack.empty())
            return refused();
        return std::nullopt;
    }

    const Char *m_in;
    qsizetype m_size;
    Sink &m_out;
    char m_indentChar;
    qsizetype m_indentWidth;
    std::vector<Frame> m_stack;
    Expect m_expect = Expect::topValue;
};

} // namespace

namespace {
thread_local JSONFormatterHeadObserver *headObserver = nullptr;
} // namespace

JSONFormatterHeadObserver::JSONFormatterHeadObserver(qsizetype units, Handler handler)
    : units(units), handler(std::move(handler)), m_before(headObserver)
{
    headObserver = this;
}

JSONFormatterHeadObserver::~JSONFormatterHeadObserver()
{
    headObserver = m_before;
}

JSONFormatterHeadObserver *JSONFormatterHeadObserver::take()
{
    JSONFormatterHeadObserver *observer = headObserver;
    if (!observer || observer->m_spent)
        return nullptr;
    observer->m_spent = true;
    return observer;
}

std::optional<QString> JSONFormatterError::reasonLeftUnformatted() const
{
    switch (kind) {
    case Kind::TooDeep:
        return QStringLiteral("it is nested more than %1 levels deep")
            .arg(UlvoJSONFormatter::kMaximumDepth);
    case Kind::TooLarge:
        return QStringLiteral("formatted, it would be more than %1 times its size")
            .arg(UlvoJSONFormatter::kMaximumGrowth);
    case Kind::TooLong:
        return QStringLiteral("formatted, it would be longer than %1 million characters")
            .arg(JSONFormatterOptions().maximumOutputLength / 1'000'000);
    case Kind::InvalidJSON:
    case Kind::OutOfMemory:
        break;
    }
    return std::nullopt;
}

int JSONFormatterError::line(QByteArrayView utf8) const
{
    if (!hasLocation())
        return 0;
    const qsizetype end = std::min(location, utf8.size());
    return int(utf8.first(end).count('\n')) + 1;
}

namespace {

// Both passes over `size` units of `input`, written into a T (QByteArray or QString) of Out units.
template <typename T, typename Out, typename In>
Result<T, JSONFormatterError> formatInto(const In *input, qsizetype size,
                                         const JSONFormatterOptions &options)
{
    CountingSink<In, Out> counter(options.maximumOutputLength);
    if (auto error = Writer<In, CountingSink<In, Out>>(input, size, options, counter).parse())
        return *error;
    if (!counter.valid())
        return JSONFormatterError{};
    if (counter.size() >
        std::max(UlvoJSONFormatter::kGrowthAllowance, size * UlvoJSONFormatter::kMaximumGrowth))
        return JSONFormatterError{JSONFormatterError::Kind::TooLarge};
    try {
        T formatted(counter.size(), Qt::Uninitialized);
        BufferSink<In, Out> sink(reinterpret_cast<Out *>(formatted.data()));
        if constexpr (std::is_same_v<Out, char16_t>) {
            JSONFormatterHeadObserver *observer = JSONFormatterHeadObserver::take();
            if (observer && counter.size() > observer->units)
                sink.watchHead(observer, counter.size());
        }
        // The same text and options: this pass cannot fail.
        (void)Writer<In, BufferSink<In, Out>>(input, size, options, sink).parse();
        return formatted;
    } catch (const std::bad_alloc &) {
        return JSONFormatterError{JSONFormatterError::Kind::OutOfMemory};
    }
}

} // namespace

Result<QByteArray, JSONFormatterError> UlvoJSONFormatter::format(QByteArrayView utf8) const
{
    return formatInto<QByteArray, char>(utf8.data(), utf8.size(), options);
}

Result<QString, JSONFormatterError> UlvoJSONFormatter::formatToString(QByteArrayView utf8) const
{
    return formatInto<QString, char16_t>(utf8.data(), utf8.size(), options);
}

Result<QString, JSONFormatterError> UlvoJSONFormatter::format(const QString &text) const
{
    auto formatted = formatInto<QString, char16_t>(
        reinterpret_cast<const char16_t *>(text.constData()), text.size(), options);
    if (formatted || formatted.error().kind != JSONFormatterError::Kind::InvalidJSON)
        return formatted;
    // Errors speak of UTF-8 bytes: the refused text is read again as such for them.
    return format(QByteArrayView(text.toUtf8())).error();
}

} // namespace ulvo
