#pragma once

#include <QByteArrayView>

#include <optional>

namespace ulvo {

// How deeply libtidy's parser nests the elements of a text, and how many elements it opens again,
// counted in one pass over the UTF-8 that libtidy is given, before it sees it. libtidy parses by
// recursion, a call per open element, and indents every line by its depth: tens of thousands of
// levels overflow the stack of the thread it runs on, and a few thousand multiply into gigabytes
// of output. It also copies the inline elements left open (an unclosed font, say) into every
// block that follows, so a few hundred of them before a few thousand paragraphs make millions of
// elements out of a page of kilobytes.
//
// The counts are meant never to fall below libtidy's: tokens are read where libtidy's reader
// finds them (comments, declarations, processing instructions, script and style text, attribute
// values holding ">"), an element counts as closed only where libtidy closes it for good, and an
// element's levels include the parents libtidy supplies for it (a list around a stray item, a row
// and a cell in a table) and the copies of the inline elements left open before it, which libtidy
// nests inside it. They may be higher than libtidy's for markup that libtidy repairs or drops (an
// element it does not know, a misnested inline element, an element inside foreign content); real
// pages nest a few dozen levels and leave few elements open, so they stay far below any bound
// worth setting.
//
//     const auto nesting = MarkupNesting::measure(utf8, MarkupNesting::Syntax::Html, limits);
//     if (!nesting || nesting->depth > limits.depth || nesting->copies > limits.copies)
//         ...   // not for libtidy
class MarkupNesting
{
public:
    // Html: libtidy's HTML parser (HTML and XHTML output). Xml: its XML parser (input-xml), in
    // which every element that is not closed by its own end tag holds what follows, and nothing
    // is copied.
    enum class Syntax { Html, Xml };

    struct Counts
    {
        // The deepest nesting reached, in libtidy's levels.
        int depth = 0;
        // How many open inline elements are copied into the blocks that start after them.
        qint64 copies = 0;
    };

    // The counts, which stop as soon as one of them passes its limit in `limits` (the scan stops
    // there too). Nothing when libtidy may read the text in two ways that nest differently (a
    // processing instruction with a ">" and then a "<" before its "?>" ends where the document
    // makes libtidy read it as XHTML, else at the first ">").
    [[nodiscard]] static std::optional<Counts> measure(QByteArrayView utf8, Syntax syntax,
                                                       Counts limits);
};

} // namespace ulvo
