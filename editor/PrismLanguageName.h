#pragma once

#include "records/DocumentLang.h"

#include <QString>

#include <optional>

namespace ulvo {

// The name the highlighter knows a document language by; nothing for Text, URL and the menu
// separator, which each caller maps itself (editors send "text", range highlighting "html").
std::optional<QString> prismLanguageName(DocumentLang language);

} // namespace ulvo
