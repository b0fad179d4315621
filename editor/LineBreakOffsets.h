#pragma once

#include "records/DocumentLineEnding.h"

#include <QString>

namespace ulvo {

// Offsets between a stored document body and an editor's text, which has one line feed wherever
// the body has a line break (CR LF is two units in the body and one in the editor), so a stored
// position means the same character in both.
namespace LineBreakOffsets {

// The editor offset of body offset `offset`; an offset inside a CR LF pair maps to its break.
qsizetype toEditor(const QString &body, qsizetype offset);
// The body offset, line breaks written as `lineEnding`, of editor offset `offset`.
qsizetype toBody(const QString &editorText, qsizetype offset, DocumentLineEnding lineEnding);

} // namespace LineBreakOffsets

} // namespace ulvo
