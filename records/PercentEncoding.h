#pragma once

#include <QString>
#include <QStringView>

#include <bitset>

namespace ulvo {

// A set of ASCII characters, indexed by code.
using AsciiSet = std::bitset<128>;

// The characters URL encoding leaves as they are: ASCII letters, digits and
// ! $ ' ( ) * + , - . : = _ ~ (what a query, a query value, a path, a fragment and a host all
// allow). Everything else, non-ASCII included, is escaped.
const AsciiSet &urlEncodeAllowedCharacters();

// The text with every character outside `allowed` written as "%XX" per byte of its UTF-8 form
// (upper-case hexadecimal digits).
QString percentEncoded(QStringView text, const AsciiSet &allowed);

} // namespace ulvo
