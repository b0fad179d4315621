#pragma once

// What the application and the ulvo-xpath helper agree on, besides what every helper does
// (HelperProtocol.h):
//
//   ulvo-xpath --selection-limit <bytes> <common arguments>
//
// Standard input holds the request and then the document, to its end:
//   the query:           its length (a 32-bit count in this machine's byte order), its UTF-8
//   the namespace count: a 32-bit count, then for each its prefix and its URI, each as the query
//   the document:        every byte after them
// With status::done, standard output holds one answer, its tag first (AnswerTag).

#include <cstdint>

namespace ulvo::xpathhelper {

inline constexpr const char *selectionLimitArgument = "--selection-limit";

// What the answer is, by its first byte.
enum class AnswerTag : char {
    // The text contents of the selected nodes in their order, each ended by a NUL byte (libxml2's
    // texts hold none).
    Texts = 'N',
    // A boolean result: one byte, '0' or '1'.
    Boolean = 'B',
    // A number result: a finite double in this machine's byte order.
    Number = 'D',
    // A string result, or a number that JSON cannot hold written as XPath writes it ("NaN").
    String = 'S',
    // libxml2 could not parse the document or evaluate the query: its error code (a 32-bit int),
    // the length of its message (a 32-bit count) and the message, then to the end what its
    // generic error function said, line by line.
    Error = 'E',
    // The selection measures more than --selection-limit: the measure where it passed it (a 64-bit
    // count). Nothing of it was written.
    TooLarge = 'L',
    // libxml2 did not read the document to its end, so the query was not evaluated: the tree it
    // recovered would answer for the part before the cut as if it were all. One byte saying why
    // (CutReason), then a 32-bit count: for Depth the levels libxml2 reads, for Unread and
    // NulCharacter the line where it stopped (from 1), otherwise 0.
    Cut = 'C',
};

// Why libxml2 did not read a document whole.
enum class CutReason : char {
    // Elements nested deeper than libxml2 reads: it stops at the first one past its limit.
    Depth = 'D',
    // Entities that refer to themselves or would expand past libxml2's bound on expansion; it
    // stops there, or drops the attribute value that holds them.
    Entities = 'E',
    // A text, name, comment, processing instruction or attribute value past libxml2's bound on
    // lengths, or 10 MB of attribute values in a row: it stops there, or drops or misreads that
    // piece.
    Length = 'L',
    // libxml2 took the document's root element as ended and read nothing after it: a second root
    // element, text after the root, an end tag that closes the root early, markup it cannot read.
    Unread = 'U',
    // A NUL character, which libxml2 takes for the end of its input.
    NulCharacter = '0',
};

// A selection is measured as its compact JSON array would be, less escapes and brackets: each
// text's UTF-8 bytes, its two quotes, and a comma between texts.
inline constexpr std::uint64_t quotesAndComma = 3;

// Enough for the longest error message and what the generic error function said of it.
inline constexpr std::uint64_t errorAnswerLimit = 16 * 1024;

} // namespace ulvo::xpathhelper
