#pragma once

#include "base/Error.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"
#include "records/Payload.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <vector>

class QTextDocument;

namespace ulvo {

class Node;
class OptionHolder;
class Port;

// How printed payloads and issues become styled text of the output.

// The fonts and minimum line heights of one "global.options.fontSize" step.
struct OutputFonts
{
    QFont header;
    QFont text;
    qreal headerLineHeight = 0;
    qreal lineHeight = 0;
};

// "Small" 0, "Medium" 1, "Large" 2, "Largest" 3; 1 for a missing or any other text.
int outputFontSizeIndex();
OutputFonts outputFonts(int fontSizeIndex);

// The rendering switches of a block printed for an Out node whose options are `outNodeOptions`
// (highlighting, markdown and prettifying all on without options); line numbers as the payload
// asks.
PayloadFormattingOptions outputFormattingOptions(const OptionHolder *outNodeOptions,
                                                 const PayloadType &payload);

// The line above a printed payload: "<node name>.<port title>", where the name is the node's
// display name (its label, or its kind, "~" and its id while it has none), a link that shows the
// port on the canvas, then " • preview", a link that opens `preview` over the output, when the
// payload can be previewed; ends with a line feed. Both links have the node's id as their
// tooltip.
AttributedText outputBlockHeader(const Port &port, const std::optional<Previewable> &preview,
                                 int fontSizeIndex, NamedColors::Appearance appearance);

// An empty line, the message underlined in the level's colour and, with a node, a "source: "
// line that links to it. `messageLineStart` is where the message line starts in the result.
AttributedText outputNotice(const QString &message, ErrorLevel level, const Node *node,
                            NamedColors::Appearance appearance, int *messageLineStart = nullptr);

// Printed text takes its named colours in the appearance of the output's theme, which may differ
// from the desktop's, and keeps their names (NamedColors). A document keeps each distinct format
// once, and its text refers to them by index: what resolving for one appearance changes in
// each is judged when a format is first met and kept here, for one document, until it is
// emptied (a long markdown rendering has a format for every link).
struct NamedColorChanges
{
    NamedColors::Appearance appearance = NamedColors::Appearance::Light;
    std::vector<std::optional<QTextCharFormat>> byFormat = {};
};

// Gives the text of `document` from the paragraph holding `from` on the colours its names have
// in `changes.appearance`, paragraph by paragraph until the end or until `deadline` has
// expired; answers where it stopped (the end of the document once it got there). The changes
// are format changes of the document, which keeps no undo history; text without named colours
// is passed over at the cost of reading its fragments.
int resolveNamedColors(QTextDocument *document, int from, NamedColorChanges &changes,
                       const QDeadlineTimer &deadline = QDeadlineTimer::Forever);

QColor noticeColor(ErrorLevel level, NamedColors::Appearance appearance);
// The bundled image drawn beside a notice.
QString noticeImageName(ErrorLevel level);

} // namespace ulvo
