#pragma once

#include "editor/CompletionToken.h"
#include "highlighter-service/shared/LHighlightToken.h"

#include <QString>

#include <vector>

namespace ulvo {

// Finds template variables, a dotted path between double braces, in a text: two opening braces,
// an optional white-space character, content without a closing brace or line feed, an optional
// white-space character, two closing braces. The content takes trailing white space first, so
// "{{ a }}" has the content "a ". Offsets are UTF-16 code units.
namespace MustacheTokenizer {

// One token of type "mustache" per variable, in text order, over the whole match.
HighlightTokens tokenize(const QString &text);

// The variables of one line, with both ranges shifted by the line's start in its text.
std::vector<CompletionToken> completionTokens(const QString &line, qint64 lineStart);

} // namespace MustacheTokenizer

} // namespace ulvo
