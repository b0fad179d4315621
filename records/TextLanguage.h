#pragma once

#include "records/DocumentLang.h"

#include <QString>

#include <optional>

namespace ulvo {

// The language plain text shows itself to be, for text nobody named a language for (typed into
// a Text document): JSON for a JSON object or array; HTML for a page ("<!DOCTYPE html>",
// "<html>") or a fragment opening with an HTML element; SVG for an "<svg>" root; XML for any
// other markup that opens with an XML declaration or an element. Leading blanks, a byte order
// mark, comments and a document type declaration are passed over. Nothing when the text is none
// of these.
std::optional<DocumentLang> detectedTextLanguage(const QString &text);

} // namespace ulvo
