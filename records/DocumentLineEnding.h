#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ulvo {

// The line ending a text document is written with; stored as its raw value. Text is kept as
// typed or received and rewritten with its line ending whenever it leaves the document (a
// payload's text, a written file, a request body, a hash). Nothing guesses a text's line ending:
// a new document starts with LF and it changes only when set.
enum class DocumentLineEnding : int { LF = 0, CR = 1, CRLF = 2 };

inline constexpr std::array<DocumentLineEnding, 3> allDocumentLineEndings{
    DocumentLineEnding::LF, DocumentLineEnding::CR, DocumentLineEnding::CRLF};

std::optional<DocumentLineEnding> documentLineEndingFromRawValue(int raw);
// "\n", "\r" or "\r\n".
QString lineBreakText(DocumentLineEnding ending);
// "LF", "CR" or "CRLF", as the editor's line-ending menu shows them.
QString shortTitle(DocumentLineEnding ending);

// `body` with every line break replaced by the one of `ending`. A break is a line feed, a
// carriage return, the pair CR LF (one break), or U+0085, U+2028 or U+2029. A break at the very
// end stays (as one chosen break); an empty body gives the empty text.
QString normalizeLineBreaks(const QString &body, DocumentLineEnding ending);

} // namespace ulvo
