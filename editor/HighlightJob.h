#pragma once

#include "editor/EditorTheme.h"
#include "highlighter-service/shared/LHighlightToken.h"
#include "records/DocumentLang.h"

#include <QString>
#include <QTextCharFormat>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ulvo {

// The delimiters of a language's block comments; nothing for languages without them.
struct CommentDelimiters
{
    QString open;
    QString close;
};
std::optional<CommentDelimiters> commentDelimiters(DocumentLang language);

// One highlight request of an editor: whole lines of its text joined by line feeds, and what
// the worker needs to turn the service's tokens into formats. Made on the main thread and then
// only read, except `cancelled`, which the main thread sets when newer requests cover every line
// of this one.
struct HighlightJob
{
    quint64 id = 0;
    // The lines, each followed by a line feed except the text's last line. Lines too long to
    // colour are sent empty.
    QString text;
    int lineCount = 0;
    QString languageName;
    DocumentLang language = DocumentLang::Text;
    EditorTheme theme = EditorTheme::darkEditorTheme();
    // Template variables get `mustacheFormat` over the token colours; off when the editor's
    // variables flag is off.
    bool mustache = true;
    QTextCharFormat mustacheFormat;
    std::atomic<bool> cancelled{false};
};

// A format over part of a line: start and length in UTF-16 units from the line's start, and an
// index into its piece's format table.
struct HighlightRun
{
    int start = 0;
    int length = 0;
    int format = 0;

    bool operator==(const HighlightRun &) const = default;
};

// The reply for the lines [firstLine, firstLine + lines.size()) of a job. Runs of one line may
// overlap; a later run wins where two set one property.
struct HighlightPiece
{
    quint64 jobId = 0;
    int firstLine = 0;
    std::vector<std::vector<HighlightRun>> lines;
    std::vector<QTextCharFormat> formats;
    // The service gave no answer for these lines: they show uncoloured.
    bool failed = false;
    // The job's last piece: nothing more comes for it.
    bool last = false;
};

// Turns one job into pieces and their replies. Runs on a worker thread.
namespace HighlightPieces {

// The offset of each line's start in `text`.
std::vector<qsizetype> lineStarts(const QString &text);

// Cuts the lines into consecutive ranges [first, end) of about `maxUnits` UTF-16 units, never
// between the open and close delimiters of a comment when a cut outside one is in reach. A line
// longer than `maxUnits` is a piece of its own.
std::vector<std::pair<int, int>> split(const QString &text, const std::vector<qsizetype> &starts,
                                       qsizetype maxUnits,
                                       const std::optional<CommentDelimiters> &comments);

// The reply for lines [first, end) of the job from the service's tokens for that stretch of
// text (counted from the start of line `first`); a failed piece when there are none.
HighlightPiece build(const HighlightJob &job, const std::vector<qsizetype> &starts, int first,
                     int end, const std::optional<HighlightTokens> &tokens);

} // namespace HighlightPieces

} // namespace ulvo
