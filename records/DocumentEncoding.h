#pragma once

#include "platform/encoding/StringEncoding.h"
#include "records/ContentType.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace ulvo {

// How much of a body file the encoding detection reads: enough for any detector and any
// document head, bounded so that a large download is never read whole for it.
inline constexpr qsizetype kEncodingDetectionBytes = qsizetype(1) << 20;

// The charset parameter of a Content-Type header value ("charset=(.[^;]*)", any case).
const QRegularExpression &headerCharsetPattern();
// A charset named in an HTML meta tag (<meta charset="..."> or the http-equiv form).
const QRegularExpression &metaTagCharsetPattern();

// The encoding named by the first match of `pattern` in `text`: its first group, without the
// quotes and blanks around it, looked up as an IANA name. A name no table knows still counts:
// StringEncoding::invalid, which decodes nothing. Nothing when the pattern does not match.
std::optional<StringEncoding> encoding(const QString &text, const QRegularExpression &pattern);

// The encoding a byte buffer reads in without loss, as the platform's detector proposes it.
std::optional<StringEncoding> detectedStringEncoding(const QByteArray &bytes,
                                                     bool isPrefix = false);

// The encoding of a response body, by the first evidence found: the Content-Type's charset;
// else the detected encoding of the body's first bytes when it is a Unicode one; else a charset
// named in a meta tag of the text those bytes give; else ISO Latin 1 for HTML and UTF-8 for
// every other kind. Reads at most kEncodingDetectionBytes of the file, and none when the header
// names a charset. Never fails.
StringEncoding charsetDetection(const QString &bodyPath, ContentType contentType,
                                const QString &rawContentType);

} // namespace ulvo
