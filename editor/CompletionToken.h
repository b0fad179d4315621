#pragma once

#include "highlighter-service/shared/LHighlightToken.h"

namespace ulvo {

// A template variable found for completion: the whole "{{ ... }}" and the text between the
// braces, as UTF-16 ranges in the editor's text.
struct CompletionToken
{
    HighlightRange tokenRange;
    HighlightRange contentRange;

    bool operator==(const CompletionToken &) const = default;
};

} // namespace ulvo
