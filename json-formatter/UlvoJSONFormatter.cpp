#include "json-formatter/UlvoJSONFormatter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace ulvo {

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

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// true, false, null or a number (leading zeros are tolerated: they lose nothing).
bool isPrimitive(std::string_view text)
{
    if (text == "true" || text == "false" || text == "null")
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

// The formatter runs twice over the text: once counting the bytes it would write (which also
// validates), then writing them into a buffer of exactly that size, so the output is never
// reallocated or copied.
class CountingSink
{
public:
    void put(char) { ++m_size; }
    void put(const char *, qsizetype length) { m_size += length; }
    void fill(char, qsizetype count) { m_size += count; }
    qsizetype size() const { return m_size; }

private:
    qsizetype m_size = 0;
};

class BufferSink
{
public:
    explicit BufferSink(char *buffer) : m_next(buffer) {}
    void put(char c) { *m_next++ = c; }
    void put(const char *data, qsizetype length)
    {
        std::memcpy(m_next, data, std::size_t(length));
        m_next += length;
    }
    void fill(char c, qsizetype count)
    {
        std::memset(m_next, c, std::size_t(count));
        m_next += count;
    }

private:
    char *m_next;
};

template <typename Sink> class Writer
{
public:
    Writer(QByteArrayView input, const JSONFormatterOptions &options, Sink &sink)
        : m_in(input.data()), m_size(input.size()), m_out(sink),
          m_indentChar(options.useTabs ? '\t' : ' '),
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
            const char c = m_in[i];
            if (isWhiteSpace(c)) {
                ++i;
                continue;
            }
            switch (c) {
            case '{':
            case '[': {
                if (auto error = beginValue(i, 1, Token::bracket))
                    return error;
                m_out.put(c);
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
                m_out.put(c);
                endValue();
                ++i;
                break;
            }
            case '"': {
                const qsizetype start = i + 1;
                qsizetype end = start;
                for (;;) {
                    if (end >= m_size || m_in[end] == '\0')
                        return refused();
                    if (m_in[end] == '"')
                        break;
                    if (m_in[end] == '\\') {
                        if (end + 1 >= m_size)
                            return refused();
                        const char escaped = m_in[end + 1];
                        if (escaped == 'u') {
                            for (qsizetype h = end + 2; h < end + 6; ++h) {
                                if (h >= m_size || !isHexDigit(m_in[h]))
                                    return refused();
                            }
                            end += 6;
                            continue;
                        }
                        if (std::string_view("\"/\\bfnrt").find(escaped) == std::string_view::npos)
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
                    m_out.put("\": ", 3);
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
                    const char p = m_in[end];
                    if (isWhiteSpace(p) || p == ',' || p == ']' || p == '}')
                        break;
                    if (uchar(p) < 32 || uchar(p) > 126)
                        return p == '\0' ? at(end, 1) : refused();
                    ++end;
                }
                // Only the top value may end with the text.
                if (end >= m_size && !m_stack.empty())
                    return refused();
                if (auto error = beginValue(i, end - i, Token::primitive))
                    return error;
                const std::string_view token(m_in + i, std::size_t(end - i));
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
        if (!m_stack.empty())
            return refused();
        return std::nullopt;
    }

    const char *m_in;
    qsizetype m_size;
    Sink &m_out;
    char m_indentChar;
    qsizetype m_indentWidth;
    std::vector<Frame> m_stack;
    Expect m_expect = Expect::topValue;
};

} // namespace

int JSONFormatterError::line(QByteArrayView utf8) const
{
    if (!hasLocation())
        return 0;
    const qsizetype end = std::min(location, utf8.size());
    return int(utf8.first(end).count('\n')) + 1;
}

Result<QByteArray, JSONFormatterError> UlvoJSONFormatter::format(QByteArrayView utf8) const
{
    CountingSink counter;
    if (auto error = Writer<CountingSink>(utf8, options, counter).parse())
        return *error;
    try {
        QByteArray formatted(counter.size(), Qt::Uninitialized);
        BufferSink sink(formatted.data());
        // The same text and options: this pass cannot fail.
        (void)Writer<BufferSink>(utf8, options, sink).parse();
        return formatted;
    } catch (const std::bad_alloc &) {
        return JSONFormatterError{JSONFormatterError::Kind::OutOfMemory};
    }
}

Result<QString, JSONFormatterError> UlvoJSONFormatter::format(const QString &text) const
{
    auto formatted = format(QByteArrayView(text.toUtf8()));
    if (!formatted)
        return formatted.error();
    return QString::fromUtf8(formatted.value());
}

} // namespace ulvo
