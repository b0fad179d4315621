#pragma once

#include "records/DocumentLang.h"
#include "records/DocumentLangTable.h"

#include <QString>

#include <optional>

namespace ulvo {

// The name the highlighter knows a document language by (its row's highlighterName); nothing for
// Text, URL and the menu separator, which each caller maps itself (editors send
// plainTextHighlighterName, range highlighting falls back to fallbackHighlighterName).
std::optional<QString> prismLanguageName(DocumentLang language);

} // namespace ulvo
