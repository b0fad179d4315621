#pragma once

#include <string_view>

namespace ulvo::tidyhelper {

// How deeply the elements of a text nest, read plainly: a start tag opens an element, an end tag
// closes the open element it names and everything opened inside it, and in HTML the elements that
// need no end tag (paragraphs, list items, definition terms and descriptions, options, rows and
// cells) are closed by the next of their kind, void elements hold nothing, and script and style
// hold text. Where this reading and libtidy's differ (inline elements libtidy opens again in
// every block, parents it supplies), the count stays below libtidy's, so a page it calls deep is
// deep. It only words why cleaning failed, never decides what is cleaned.
class MarkupNesting
{
public:
    // Html for HTML and XHTML output, Xml for XML output (libtidy's input-xml).
    enum class Syntax { Html, Xml };

    // The deepest nesting of elements in `utf8`; the scan stops as soon as it passes `limit`.
    [[nodiscard]] static int depth(std::string_view utf8, Syntax syntax, int limit);
};

} // namespace ulvo::tidyhelper
