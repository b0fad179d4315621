/*
 * Turns JSON text into an engine value, in one parse when the plan lists nothing large and in
 * pieces otherwise. A stack of frames holds the large arrays and objects being filled: small
 * members are gathered as text and parsed together, while a large one gets a frame of its own or,
 * if a string, is joined from parts. Script functions of the global `jsonPieces` merge the results
 * into their targets. The plan must have been read from this same text with outcome Read, because
 * the scanning here trusts the grammar and mostly skips bounds checks.
 */
#include "nodes/data/JsonValueBuilder.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace ulvo {

namespace {

using Span = JsonParsePlan::Span;

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

// One past the end of the string whose opening quote is at `at`.
qsizetype skipString(const char16_t *text, qsizetype at)
{
    for (++at; text[at] != u'"'; ++at) {
        if (text[at] == u'\\')
            ++at;
    }
    return at + 1;
}

// A value the plan did not find large: where it ends, and about how many values it holds (what
// the engine's work on it grows with), for gathering pieces.
struct Skipped
{
    qsizetype end;
    qsizetype values;
};

Skipped skipValue(const char16_t *text, qsizetype size, qsizetype at)
{
    const char16_t first = text[at];
    if (first == u'"')
        return {skipString(text, at), 1};
    if (first != u'[' && first != u'{') {
        while (at < size && !isSpace(text[at]) && text[at] != u',' && text[at] != u']' &&
               text[at] != u'}')
            ++at;
        return {at, 1};
    }
    // Counts one for the value, then one for each bracket opened and each comma: "[1,2,3]" gives 1
    // + 1 + 2 = 4, the array and its three numbers. Empty or nested arrays come out somewhat high
    // ("[]" gives 2), which just makes pieces smaller.
    qsizetype values = 1;
    int depth = 0;
    for (;;) {
        const char16_t c = text[at];
        // Strings are skipped whole, so that brackets and commas inside them are not counted.
        if (c == u'"') {
            at = skipString(text, at);
            continue;
        }
        ++at;
        if (c == u'[' || c == u'{') {
            ++depth;
            ++values;
        } else if (c == u']' || c == u'}') {
            if (--depth == 0)
                return {at, values};
        } else if (c == u',') {
            ++values;
        }
    }
}

class Builder
{
public:
    // The plan's list and `goOn` are kept by reference, so both must outlive the builder, as must
    // the characters of `text`.
    Builder(JsContext &context, QStringView text, const JsonParsePlan &plan,
            const std::function<bool()> &goOn)
        : m_context(context), m_text(text.utf16()), m_size(text.size()), m_large(plan.large),
          m_pieceSize(plan.pieceSize), m_goOn(goOn),
          m_pieces(context.global(QStringLiteral("jsonPieces")))
    {}

    Result<JsValue, JsonBuildFailure> build();

private:
    // An array or object that is being filled.
    struct Frame
    {
        JsValue target;
        bool object;
        // One past its closing bracket, and where its next member or element begins.
        qsizetype end;
        qsizetype at;
        // The name of the member whose large value is being built.
        JsValue name;
        // The members or elements gathered for the next piece: from `gatheredBegin` to
        // `gatheredEnd`, commas between included.
        qsizetype gatheredBegin = -1;
        qsizetype gatheredEnd = -1;
        qsizetype gatheredValues = 0;
    };

    qsizetype skipSpace(qsizetype at) const
    {
        while (at < m_size && isSpace(m_text[at]))
            ++at;
        return at;
    }
    // The large value that begins at `at`, if that is where the next one begins.
    std::optional<Span> largeAt(qsizetype at)
    {
        // Drops spans already entered, such as the parent whose first member is now looked at. The
        // index never moves back, so positions must be asked in ascending order.
        while (m_nextLarge < m_large.size() && m_large[m_nextLarge].begin < at)
            ++m_nextLarge;
        if (m_nextLarge < m_large.size() && m_large[m_nextLarge].begin == at)
            return m_large[m_nextLarge];
        return std::nullopt;
    }
    using Failure = JsonBuildFailure;
    using Built = Result<JsValue, Failure>;

    std::optional<Failure> interrupted() const
    {
        // True means carry on, the opposite of the plan's `shouldStop`. The function is called
        // without a test, so it must not be empty.
        if (m_goOn())
            return std::nullopt;
        return Failure{Failure::Kind::Stopped};
    }
    Built parse(QStringView piece) const
    {
        auto parsed = m_context.parseJson(piece);
        if (!parsed)
            return Failure{Failure::Kind::Refused};
        return std::move(parsed).value();
    }
    Built callPieces(const char *function, const std::vector<JsValue> &arguments) const
    {
        auto called = m_pieces.property(QString::fromLatin1(function)).call(arguments);
        if (!called)
            return Failure{Failure::Kind::Script, called.error()};
        return std::move(called).value();
    }
    Built buildString(const Span &span);
    std::optional<Failure> flush(Frame &frame);
    std::optional<Failure> put(Frame &parent, JsValue value);

    JsContext &m_context;
    const char16_t *m_text;
    qsizetype m_size;
    const std::vector<Span> &m_large;
    const JsonPieceSize m_pieceSize;
    std::size_t m_nextLarge = 0;
    const std::function<bool()> &m_goOn;
    JsValue m_pieces;
};

// A string too long for one piece, parsed in parts cut between characters and escapes, and
// joined: the parts hold the same UTF-16 units that parsing it whole gives, a surrogate pair cut
// in two included.
Builder::Built Builder::buildString(const Span &span)
{
    std::vector<JsValue> parts;
    const qsizetype contentEnd = span.end - 1;
    qsizetype at = span.begin + 1;
    QString piece;
    while (at < contentEnd) {
        const qsizetype begin = at;
        // The piece size must be at least 1, or the loop would not advance.
        const qsizetype limit = std::min(contentEnd, begin + m_pieceSize.characters);
        while (at < limit)
            at += m_text[at] != u'\\' ? 1 : m_text[at + 1] == u'u' ? 6 : 2;
        piece.clear();
        piece.reserve(at - begin + 2);
        piece.append(QLatin1Char('"'))
            .append(QStringView(m_text + begin, at - begin))
            .append(QLatin1Char('"'));
        auto part = parse(piece);
        if (!part)
            return part.error();
        parts.push_back(std::move(part).value());
        if (auto stopped = interrupted())
            return *stopped;
    }
    return callPieces("join", {m_context.makeArray(parts)});
}

// Parses what `frame` has gathered as one piece and puts its members or elements into the target.
std::optional<JsonBuildFailure> Builder::flush(Frame &frame)
{
    if (frame.gatheredBegin < 0)
        return std::nullopt;
    QString piece;
    piece.reserve(frame.gatheredEnd - frame.gatheredBegin + 2);
    piece.append(QLatin1Char(frame.object ? '{' : '['))
        .append(QStringView(m_text + frame.gatheredBegin, frame.gatheredEnd - frame.gatheredBegin))
        .append(QLatin1Char(frame.object ? '}' : ']'));
    // Marks the frame as having nothing gathered; the next member starts a new piece.
    frame.gatheredBegin = -1;
    frame.gatheredValues = 0;
    auto parsed = parse(piece);
    // Frees the copied text before the script merges the parsed piece.
    piece = QString();
    if (!parsed)
        return parsed.error();
    const auto done =
        callPieces(frame.object ? "assign" : "append", {frame.target, std::move(parsed).value()});
    if (!done)
        return done.error();
    return interrupted();
}

std::optional<JsonBuildFailure> Builder::put(Frame &parent, JsValue value)
{
    // "append" takes an array of elements, as in `flush`, so a single value is wrapped in one.
    const auto done = parent.object
                          ? callPieces("define", {parent.target, parent.name, value})
                          : callPieces("append", {parent.target, m_context.makeArray({value})});
    parent.name = JsValue();
    if (!done)
        return done.error();
    return std::nullopt;
}

Builder::Built Builder::build()
{
    const qsizetype rootBegin = skipSpace(0);
    const std::optional<Span> root = largeAt(rootBegin);
    // A large value makes whatever contains it large too, so a root that is not large means
    // nothing is, and the whole text can be parsed at once.
    if (!root)
        return parse(QStringView(m_text, m_size));
    if (m_text[rootBegin] == u'"')
        return buildString(*root);

    std::vector<Frame> open;
    // Adding a frame may move the others in memory, so a reference to a frame must not be used
    // after this call; the loop takes `open.back()` afresh each round.
    const auto openFrame = [&](const Span &span) {
        const bool object = m_text[span.begin] == u'{';
        open.push_back({object ? m_context.makeObject() : m_context.makeArray({}), object, span.end,
                        span.begin + 1, JsValue()});
    };
    openFrame(*root);
    for (;;) {
        Frame &frame = open.back();
        qsizetype at = skipSpace(frame.at);
        if (m_text[at] == u',')
            at = skipSpace(at + 1);
        // `end - 1` is the closing bracket. What is still gathered goes in before the value is
        // handed to its parent, or returned if it was the root.
        if (at >= frame.end - 1) {
            if (auto failed = flush(frame))
                return *failed;
            JsValue done = std::move(frame.target);
            open.pop_back();
            if (open.empty())
                return done;
            if (auto failed = put(open.back(), std::move(done)))
                return *failed;
            continue;
        }
        const qsizetype member = at;
        // Goes from the name to its value: past the string, to the colon, over it, to the value.
        // For "a" : 1 the positions are 0, 3, 4, 5 and 6.
        if (frame.object)
            at = skipSpace(skipSpace(skipString(m_text, at)) + 1);
        if (const std::optional<Span> large = largeAt(at)) {
            // Members gathered so far come earlier in the text, so they are put in first to keep
            // the order.
            if (auto failed = flush(frame))
                return *failed;
            if (frame.object) {
                // Parsing the name as a JSON string resolves its escapes. It waits in the frame
                // until the large value is finished, which may be many rounds later.
                auto name =
                    parse(QStringView(m_text + member, skipString(m_text, member) - member));
                if (!name)
                    return name.error();
                frame.name = std::move(name).value();
            }
            // Set before a child frame is opened, so that the parent resumes after the large
            // value.
            frame.at = large->end;
            if (m_text[large->begin] != u'"') {
                openFrame(*large);
                continue;
            }
            auto text = buildString(*large);
            if (!text)
                return text.error();
            if (auto failed = put(frame, std::move(text).value()))
                return *failed;
            continue;
        }
        const Skipped value = skipValue(m_text, m_size, at);
        // Flushes first if this value would take the piece past either limit. With a limit of 5
        // values, [[1,2],[1,2]] holds 6 and is large; each inner array counts 3, and 3 + 3 passes
        // 5, so they go in as two pieces. A first value is gathered without this test.
        if (frame.gatheredBegin >= 0 &&
            (value.end - frame.gatheredBegin > m_pieceSize.characters ||
             frame.gatheredValues + value.values > m_pieceSize.values)) {
            if (auto failed = flush(frame))
                return *failed;
        }
        // The piece begins at the member's name, or at the element itself, after any comma, so
        // that wrapping it in brackets gives valid JSON.
        if (frame.gatheredBegin < 0)
            frame.gatheredBegin = member;
        frame.gatheredEnd = value.end;
        frame.gatheredValues += value.values;
        frame.at = value.end;
    }
}

} // namespace

Result<JsValue, JsonBuildFailure> JsonValueBuilder::build(JsContext &context, QStringView text,
                                                          const JsonParsePlan &plan,
                                                          const std::function<bool()> &goOn)
{
    return Builder(context, text, plan, goOn).build();
}

} // namespace ulvo
