#pragma once

#include "records/Payload.h"

#include <QString>

#include <optional>

namespace ulvo {

// One printed payload in the output: its identity, how it is highlighted and whether it is
// folded.
struct ContentBlock
{
    // A new UUID text per printed payload.
    QString tag;
    // The language name sent to the highlighter; none when the block is not highlighted.
    std::optional<QString> highlightLanguage;
    bool hidden = false;
    PayloadFormattingOptions formattingOptions;
};

} // namespace ulvo
