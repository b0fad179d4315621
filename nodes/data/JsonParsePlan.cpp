#include "nodes/data/JsonParsePlan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace ulvo {

namespace {

// What the engine's parse takes, in bytes, from its parse of arrays of a million of each (from
// text it holds as UTF-16, as ours is), with some room: an empty array or object 110 all told, a
// number 40 in an array (its slot, and the array's growth by doubling), a string of 20 characters
// 155, an object of one member 107, of eight 226. Names are shared between objects that use the
// same ones in the same order, but each new order of names is a new shape of object in the
// engine, about 300 bytes more (a million objects of one distinct name each took 436 bytes
// apiece); an object of more than 64 members keeps them in a table instead, about 100 bytes each
// with the name. Ordinary replies come to about half the estimate.
namespace cost {
constexpr std::size_t arrayElement = 40;
constexpr std::size_t memberValue = 16;
constexpr std::size_t container = 80;
constexpr std::size_t string = 48;
constexpr std::size_t stringUnit = 5;
constexpr std::size_t newShape = 320;
constexpr std::size_t tableMember = 100;
// The engine's own copy of the text it is handed, per UTF-16 unit.
constexpr std::size_t textUnit = 2;
} // namespace cost

// Members an object keeps in its shape before the engine moves them into a table.
constexpr int shapeMembers = 64;
// How often Stop is asked: a few milliseconds of this pass.
constexpr qsizetype stopPollUnits = qsizetype(1) << 20;

// The shapes of object seen so far, by a hash of their names in order. A set of hashes only: two
// orders that hash alike count once, which the room in the costs covers. Once full it tells
// nothing more, and every later shape counts as new.
class ShapeSet
{
public:
    // Whether `shape` is new, remembering it.
    bool add(std::uint64_t shape)
    {
        shape |= 1; // 0 marks a free slot
        if (m_count * 4 >= m_slots.size() * 3 && !grow())
            return true;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = std::size_t(shape) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == shape)
                return false;
            if (m_slots[at] == 0) {
                m_slots[at] = shape;
                ++m_count;
                return true;
            }
        }
    }

private:
    bool grow()
    {
        // A million shapes are hundreds of megabytes of the engine's: a text with more is
        // hostile, and is refused on the estimate without this set growing further.
        static constexpr std::size_t maximumSlots = std::size_t(1) << 21;
        if (m_slots.size() >= maximumSlots)
            return false;
        std::vector<std::uint64_t> old(std::max<std::size_t>(m_slots.size() * 2, 1024), 0);
        old.swap(m_slots);
        m_count = 0;
        for (const std::uint64_t shape : old) {
            if (shape != 0)
                add(shape);
        }
        return true;
    }

    std::vector<std::uint64_t> m_slots;
    std::size_t m_count = 0;
};

std::uint64_t mixHash(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash * 0xff51afd7ed558ccdULL;
}

std::uint64_t nameHash(const char16_t *begin, const char16_t *end)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char16_t *at = begin; at != end; ++at)
        hash = (hash ^ *at) * 0x100000001b3ULL;
    return hash;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// What the reading expects next.
enum class Expect {
    Value,
    ValueOrClose, // just after '['
    NameOrClose,  // just after '{'
    Name,         // after ',' in an object
    Colon,        // after a member's name
    CommaOrClose, // after a value inside an array or object
    End,          // after the outermost value
};

struct Open
{
    qsizetype begin;
    qsizetype valuesBefore;
    std::uint64_t shape;
    int members;
    bool object;
};

class Reader
{
public:
    Reader(QStringView text, std::size_t memoryLimit, const std::function<bool()> &shouldStop,
           JsonPieceSize pieceSize)
        : m_text(text.utf16()), m_size(text.size()), m_limit(memoryLimit), m_shouldStop(shouldStop)
    {
        m_plan.pieceSize = pieceSize;
    }

    JsonParsePlan read();

private:
    using Outcome = JsonParsePlan::Outcome;

    void skipSpace()
    {
        while (m_at < m_size) {
            const char16_t c = m_text[m_at];
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
                return;
            ++m_at;
        }
    }
    bool charge(std::size_t bytes)
    {
        m_plan.memory += bytes;
        return m_plan.memory <= m_limit;
    }
    QString place(qsizetype at) const;
    bool fail(qsizetype at, const QString &expected);
    bool failString(qsizetype at, qsizetype begin);
    bool beginValue();
    bool readString(qsizetype &end);
    bool readNumber();
    bool readName();
    bool closeContainer();
    void endValue() { m_expect = m_open.empty() ? Expect::End : Expect::CommaOrClose; }
    void noteLarge(qsizetype begin, qsizetype end, qsizetype values)
    {
        if (end - begin > m_plan.pieceSize.characters || values > m_plan.pieceSize.values)
            m_plan.large.push_back({begin, end});
    }

    const char16_t *m_text;
    qsizetype m_size;
    std::size_t m_limit;
    const std::function<bool()> &m_shouldStop;
    JsonParsePlan m_plan;
    qsizetype m_at = 0;
    qsizetype m_values = 0;
    Expect m_expect = Expect::Value;
    std::vector<Open> m_open;
    ShapeSet m_shapes;
};

QString Reader::place(qsizetype at) const
{
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < at; ++i) {
        if (m_text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(at - lineStart + 1);
}

// "Expected ',' or ']' at line 3, column 14, found 'x'".
bool Reader::fail(qsizetype at, const QString &expected)
{
    QString found = QStringLiteral("the end of the text");
    if (at < m_size) {
        const QChar c(m_text[at]);
        found = c.isPrint()
                    ? QStringLiteral("'%1'").arg(c)
                    : QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    m_plan.outcome = Outcome::Invalid;
    m_plan.error = QStringLiteral("Expected %1 at %2, found %3").arg(expected, place(at), found);
    return false;
}

bool Reader::failString(qsizetype at, qsizetype begin)
{
    if (at >= m_size) {
        // Where the string began says more than where the text ended.
        m_plan.outcome = Outcome::Invalid;
        m_plan.error = QStringLiteral("Expected '\"' to end the string that begins at %1, found "
                                      "the end of the text")
                           .arg(place(begin));
        return false;
    }
    if (m_text[at] < 0x20)
        return fail(at, QStringLiteral("a character or an escape in a string"));
    return fail(at, QStringLiteral("an escape (\\\" \\\\ \\/ \\b \\f \\n \\r \\t or \\u and "
                                   "four hex digits)"));
}

bool Reader::readString(qsizetype &end)
{
    const qsizetype begin = m_at;
    qsizetype at = m_at + 1;
    for (;;) {
        if (at >= m_size)
            return failString(at, begin);
        const char16_t c = m_text[at];
        if (c == u'"')
            break;
        if (c == u'\\') {
            if (at + 1 >= m_size)
                return failString(m_size, begin);
            const char16_t escape = m_text[at + 1];
            if (escape == u'u') {
                for (int k = 2; k < 6; ++k) {
                    if (at + k >= m_size)
                        return failString(m_size, begin);
                    if (!isHexDigit(m_text[at + k]))
                        return failString(at + 1, begin);
                }
                at += 6;
            } else if (escape == u'"' || escape == u'\\' || escape == u'/' || escape == u'b' ||
                       escape == u'f' || escape == u'n' || escape == u'r' || escape == u't') {
                at += 2;
            } else {
                return failString(at + 1, begin);
            }
        } else if (c < 0x20) {
            return failString(at, begin);
        } else {
            ++at;
        }
    }
    end = at + 1;
    m_at = end;
    return true;
}

bool Reader::readNumber()
{
    qsizetype at = m_at;
    const auto digits = [&] {
        if (at >= m_size || !isDigit(m_text[at]))
            return fail(at, QStringLiteral("a digit"));
        while (at < m_size && isDigit(m_text[at]))
            ++at;
        return true;
    };
    if (m_text[at] == u'-')
        ++at;
    if (at < m_size && m_text[at] == u'0') {
        ++at;
    } else if (!digits()) {
        return false;
    }
    if (at < m_size && m_text[at] == u'.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < m_size && (m_text[at] == u'e' || m_text[at] == u'E')) {
        ++at;
        if (at < m_size && (m_text[at] == u'+' || m_text[at] == u'-'))
            ++at;
        if (!digits())
            return false;
    }
    m_at = at;
    return true;
}

bool Reader::beginValue()
{
    ++m_values;
    if (!m_open.empty() && !charge(m_open.back().object ? cost::memberValue : cost::arrayElement))
        return false;
    const char16_t c = m_text[m_at];
    if (c == u'{' || c == u'[') {
        if (!charge(cost::container))
            return false;
        m_open.push_back({m_at, m_values, 0, 0, c == u'{'});
        m_plan.depth = std::max(m_plan.depth, int(std::min<std::size_t>(m_open.size(), INT_MAX)));
        ++m_at;
        m_expect = c == u'{' ? Expect::NameOrClose : Expect::ValueOrClose;
        return true;
    }
    if (c == u'"') {
        const qsizetype begin = m_at;
        qsizetype end = 0;
        if (!readString(end))
            return false;
        noteLarge(begin, end, 1);
        endValue();
        return charge(cost::string + cost::stringUnit * std::size_t(end - begin - 2));
    }
    if (c == u'-' || isDigit(c)) {
        if (!readNumber())
            return false;
        endValue();
        return true;
    }
    for (const QStringView literal : {u"true", u"false", u"null"}) {
        if (m_size - m_at >= literal.size() &&
            QStringView(m_text + m_at, literal.size()) == literal) {
            m_at += literal.size();
            endValue();
            return true;
        }
    }
    return fail(m_at, m_expect == Expect::ValueOrClose ? QStringLiteral("a value or ']'")
                                                       : QStringLiteral("a value"));
}

bool Reader::readName()
{
    const qsizetype begin = m_at;
    qsizetype end = 0;
    if (!readString(end))
        return false;
    Open &object = m_open.back();
    const std::size_t length = std::size_t(end - begin - 2);
    ++object.members;
    m_expect = Expect::Colon;
    if (object.members > shapeMembers)
        return charge(cost::tableMember + cost::stringUnit * length);
    object.shape = mixHash(object.shape, nameHash(m_text + begin + 1, m_text + end - 1));
    if (m_shapes.add(object.shape))
        return charge(cost::newShape + cost::stringUnit * length);
    return true;
}

bool Reader::closeContainer()
{
    const Open open = m_open.back();
    m_open.pop_back();
    ++m_at;
    noteLarge(open.begin, m_at, m_values - open.valuesBefore);
    endValue();
    return true;
}

JsonParsePlan Reader::read()
{
    qsizetype nextPoll = stopPollUnits;
    bool going = true;
    while (going) {
        skipSpace();
        if (m_at >= nextPoll) {
            nextPoll = m_at + stopPollUnits;
            if (m_shouldStop && m_shouldStop()) {
                m_plan.outcome = Outcome::Stopped;
                return std::move(m_plan);
            }
        }
        // Nothing more where something else was expected fails below as a wrong character
        // would, found "the end of the text".
        if (m_at >= m_size && m_expect == Expect::End)
            break;
        const char16_t c = m_at < m_size ? m_text[m_at] : u'\0';
        switch (m_expect) {
        case Expect::Value:
        case Expect::ValueOrClose:
            if (m_at >= m_size) {
                going =
                    fail(m_at, m_expect == Expect::ValueOrClose ? QStringLiteral("a value or ']'")
                                                                : QStringLiteral("a value"));
            } else if (m_expect == Expect::ValueOrClose && c == u']') {
                going = closeContainer();
            } else {
                going = beginValue();
            }
            break;
        case Expect::NameOrClose:
        case Expect::Name:
            if (m_expect == Expect::NameOrClose && c == u'}' && m_at < m_size)
                going = closeContainer();
            else if (c == u'"' && m_at < m_size)
                going = readName();
            else
                going = fail(m_at, m_expect == Expect::NameOrClose
                                       ? QStringLiteral("a member name in quotes or '}'")
                                       : QStringLiteral("a member name in quotes"));
            break;
        case Expect::Colon:
            if (c == u':' && m_at < m_size) {
                ++m_at;
                m_expect = Expect::Value;
            } else {
                going = fail(m_at, QStringLiteral("':'"));
            }
            break;
        case Expect::CommaOrClose: {
            const bool object = m_open.back().object;
            if (m_at < m_size && c == u',') {
                ++m_at;
                m_expect = object ? Expect::Name : Expect::Value;
            } else if (m_at < m_size && c == (object ? u'}' : u']')) {
                going = closeContainer();
            } else {
                going = fail(m_at,
                             object ? QStringLiteral("',' or '}'") : QStringLiteral("',' or ']'"));
            }
            break;
        }
        case Expect::End:
            going = fail(m_at, QStringLiteral("the end of the text"));
            break;
        }
        if (!going && m_plan.outcome == Outcome::Read)
            m_plan.outcome = Outcome::OverLimit;
    }
    if (m_plan.outcome != Outcome::Read)
        return std::move(m_plan);

    // A text parsed whole is copied by the engine whole; one built from pieces, a piece at a
    // time.
    std::sort(m_plan.large.begin(), m_plan.large.end(),
              [](const JsonParsePlan::Span &a, const JsonParsePlan::Span &b) {
                  return a.begin < b.begin;
              });
    const qsizetype copied =
        m_plan.parsesInPieces() ? std::min(m_size, m_plan.pieceSize.characters + 2) : m_size;
    if (!charge(cost::textUnit * std::size_t(copied)))
        m_plan.outcome = Outcome::OverLimit;
    return std::move(m_plan);
}

} // namespace

JsonParsePlan JsonParsePlan::read(QStringView text, std::size_t memoryLimit,
                                  const std::function<bool()> &shouldStop, JsonPieceSize pieceSize)
{
    return Reader(text, memoryLimit, shouldStop, pieceSize).read();
}

} // namespace ulvo
