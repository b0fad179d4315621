#pragma once

#include "base/Error.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"
#include "records/Payload.h"

#include <QColor>
#include <QFont>
#include <QString>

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

// Headers and notices take their named colours in the appearance of the output's theme, which
// may differ from the application's. Gives the text of `document` in [from, to) that has one of
// those colours in `old` the same colour in `now`; any other colour stays.
void recolourOutputText(QTextDocument *document, int from, int to, NamedColors::Appearance old,
                        NamedColors::Appearance now);

QColor noticeColor(ErrorLevel level);
// The bundled image drawn beside a notice.
QString noticeImageName(ErrorLevel level);

} // namespace ulvo
