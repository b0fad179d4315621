/*
 * Cuts a text into ranges of lines that can be highlighted separately, and turns the tokens of one
 * range into format runs per line. lineStarts() comes first, as both split() and build() work on
 * its offsets. split() picks the ranges, and build() takes one of them with tokens whose offsets
 * count from the start of that range. Runs refer to formats by index into the piece's own list, so
 * a piece can be used without the others. Template variables are laid over the finished token runs
 * at the end.
 */
#include "editor/HighlightJob.h"

#include "editor/MustacheTokenizer.h"

#include <QHash>

#include <algorithm>

namespace ulvo {

std::optional<CommentDelimiters> commentDelimiters(DocumentLang language)
{
    switch (language) {
    case DocumentLang::HTML:
    case DocumentLang::XHTML:
    case DocumentLang::XML:
        return CommentDelimiters{QStringLiteral("<!--"), QStringLiteral("-->")};
    case DocumentLang::Text:
    case DocumentLang::JSON:
    case DocumentLang::RegEx:
    case DocumentLang::URL:
    case DocumentLang::SVG:
    case DocumentLang::HTTP:
    case DocumentLang::MarkDown:
        return std::nullopt;
    // Every language not named above gets these delimiters, so a new one without such comments has
    // to join the list that returns nothing.
    default:
        return CommentDelimiters{QStringLiteral("/*"), QStringLiteral("*/")};
    }
}

namespace HighlightPieces {

namespace {

// Whether a comment is still open at the end of `line`, given whether one was at its start.
bool commentOpenAfter(QStringView line, bool open, const CommentDelimiters &comments)
{
    qsizetype at = 0;
    while (at < line.size()) {
        const QString &wanted = open ? comments.close : comments.open;
        const qsizetype found = line.indexOf(wanted, at);
        if (found < 0)
            break;
        open = !open;
        at = found + wanted.size();
    }
    return open;
}

} // namespace

std::vector<qsizetype> lineStarts(const QString &text)
{
    // There is always a first line, so an empty text has one. A text that ends in a line feed gets
    // a last, empty line that starts at the text's end.
    std::vector<qsizetype> starts{0};
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
        starts.push_back(i + 1);
    return starts;
}

std::vector<std::pair<int, int>> split(const QString &text, const std::vector<qsizetype> &starts,
                                       qsizetype maxUnits,
                                       const std::optional<CommentDelimiters> &comments)
{
    const int count = int(starts.size());
    // The end includes the line feed, so line lengths add up to the length of the piece.
    auto lineEnd = [&](int line) { return line + 1 < count ? starts[line + 1] : text.size(); };
    std::vector<std::pair<int, int>> pieces;
    int first = 0;
    bool inComment = false;
    // The last line boundary outside a comment since `first`, where a cut keeps comments whole.
    int lastClean = -1;
    for (int line = 0; line < count; ++line) {
        const qsizetype pieceLength = lineEnd(line) - starts[first];
        // A piece holds at least one line, so a single line longer than maxUnits is not cut
        // inside.
        if (line > first && pieceLength > maxUnits) {
            // Past the size: cut at the last clean boundary, or here when a comment runs on and
            // the piece would grow too far beyond the size.
            int cut = lastClean > first ? lastClean : line;
            if (lastClean <= first && inComment && pieceLength <= 2 * maxUnits)
                cut = -1;
            if (cut > 0) {
                pieces.emplace_back(first, cut);
                first = cut;
                lastClean = -1;
            }
        }
        // This follows the cut test on purpose: the test needs the state at the start of this
        // line, and this step moves it on to the line's end.
        if (comments) {
            const QStringView content =
                QStringView(text).mid(starts[line], lineEnd(line) - starts[line]);
            inComment = commentOpenAfter(content, inComment, *comments);
        }
        // With no delimiters inComment stays false, so every line boundary is a clean one.
        if (!inComment)
            lastClean = line + 1;
    }
    if (first < count)
        pieces.emplace_back(first, count);
    return pieces;
}

HighlightPiece build(const HighlightJob &job, const std::vector<qsizetype> &starts, int first,
                     int end, const std::optional<HighlightTokens> &tokens)
{
    HighlightPiece piece;
    piece.jobId = job.id;
    piece.firstLine = first;
    // Sized before the test for tokens, so a failed piece also has an entry, without runs, for
    // each of its lines.
    piece.lines.resize(size_t(end - first));
    if (!tokens) {
        piece.failed = true;
        return piece;
    }

    const qsizetype pieceStart = starts[size_t(first)];
    const qsizetype pieceEnd = end < int(starts.size()) ? starts[size_t(end)] : job.text.size();
    // A line's content ends before its line feed: the editor's lines hold no terminator.
    auto contentEnd = [&](int line) {
        return line + 1 < int(starts.size()) ? starts[size_t(line) + 1] - 1 : job.text.size();
    };

    const HighlightAttributeTag tag = job.language == DocumentLang::RegEx
                                          ? HighlightAttributeTag::regex
                                          : HighlightAttributeTag::defaultTag;
    QHash<QString, int> indexOfType;
    auto formatFor = [&](const QString &type) {
        // Each token type is resolved against the theme once per piece. A type the theme gives no
        // properties is remembered as -1, and its tokens produce no runs.
        auto cached = indexOfType.constFind(type);
        if (cached != indexOfType.constEnd())
            return *cached;
        QTextCharFormat format;
        for (const EditorThemeAttribute &attribute : job.theme.attributes(type, tag)) {
            for (const EditorThemeProperty &property : attribute.properties)
                property.forLanguage(job.languageName).applyTo(format);
        }
        // The token colour wins over any foreground; layouts draw it as the foreground.
        if (format.hasProperty(EditorTheme::TokenForegroundColorProperty))
            format.setForeground(
                format.property(EditorTheme::TokenForegroundColorProperty).value<QColor>());
        int index = -1;
        if (!format.properties().isEmpty()) {
            index = int(piece.formats.size());
            piece.formats.push_back(format);
        }
        indexOfType.insert(type, index);
        return index;
    };

    // Adds [from, to) of the piece's text to the lines it spans, starting the line search at
    // `line`, which must not lie after `from`'s line.
    auto addRun = [&](qsizetype from, qsizetype to, int format, int &line) {
        from += pieceStart;
        to += pieceStart;
        // `line` belongs to the caller and only moves forward, which saves searching from the top
        // for each token and is why the tokens are sorted.
        while (line + 1 < end && starts[size_t(line) + 1] <= from)
            ++line;
        for (int l = line; l < end && starts[size_t(l)] < to; ++l) {
            const qsizetype s = std::max(from, starts[size_t(l)]);
            const qsizetype e = std::min(to, contentEnd(l));
            // Nothing is left when the token covers only the line feed here, as on a blank line
            // inside a comment.
            if (e > s)
                piece.lines[size_t(l - first)].push_back(
                    {int(s - starts[size_t(l)]), int(e - s), format});
        }
    };

    HighlightTokens sorted = *tokens;
    // A stable sort keeps tokens with the same start in the order they came, so their runs are
    // added in that order too.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LHighlightToken &a, const LHighlightToken &b) {
                         return a.range.location < b.range.location;
                     });
    int line = first;
    for (const LHighlightToken &token : sorted) {
        const int format = formatFor(token.type);
        if (format >= 0)
            addRun(token.range.location, token.range.location + token.range.length, format, line);
    }

    if (!job.mustache)
        return piece;
    // Template variables take the mustache format alone: every token run under them is cut.
    const HighlightTokens variables =
        MustacheTokenizer::tokenize(job.text.mid(pieceStart, pieceEnd - pieceStart));
    if (variables.empty())
        return piece;
    const int mustache = int(piece.formats.size());
    piece.formats.push_back(job.mustacheFormat);
    line = first;
    for (const LHighlightToken &variable : variables) {
        // Variable offsets count from the piece's start, because only the piece's text was
        // searched. The line search again only moves forward, so it relies on the variables coming
        // in ascending order.
        const qsizetype from = pieceStart + variable.range.location;
        while (line + 1 < end && starts[size_t(line) + 1] <= from)
            ++line;
        const int s = int(from - starts[size_t(line)]);
        const int e = s + int(variable.range.length);
        std::vector<HighlightRun> &runs = piece.lines[size_t(line - first)];
        std::vector<HighlightRun> kept;
        kept.reserve(runs.size() + 2);
        // With a variable from 3 to 7, a run from 0 to 10 becomes one from 0 to 3 and one from 7
        // to 10, both in the old format. A run wholly under the variable disappears. The
        // variable's run is added last, so a line's runs do not overlap the variable but need not
        // be in order of their start.
        for (const HighlightRun &run : runs) {
            const int runEnd = run.start + run.length;
            if (runEnd <= s || run.start >= e) {
                kept.push_back(run);
                continue;
            }
            if (run.start < s)
                kept.push_back({run.start, s - run.start, run.format});
            if (runEnd > e)
                kept.push_back({e, runEnd - e, run.format});
        }
        kept.push_back({s, e - s, mustache});
        runs = std::move(kept);
    }
    return piece;
}

} // namespace HighlightPieces

} // namespace ulvo
