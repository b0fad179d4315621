#pragma once

#include "base/CodingResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace ulvo {

// The content of a ".key" file: one document key with its label, comment, creation date and
// private key. The file is pretty JSON with the members "label", "comment", "createdAt" (seconds
// since 1 January 2001 UTC, a fractional number, left out when there is no date) and "key", in
// this order; the private key is PEM text of PKCS#1 (rsaPrivateKeyPem()).
//
// The file holds the private key in the clear: it is written only where the user chose, 0600.
struct ExportableKey
{
    QString label;
    // "-" stands for a key without a comment.
    QString comment;
    std::optional<QDateTime> createdAt;
    QString key;

    bool operator==(const ExportableKey &) const = default;
};

// The key file's bytes.
QByteArray encodeKeyFile(const ExportableKey &key);

// Reads a key file: "label", "comment" and "key" must be strings, "createdAt" a number when
// present (null counts as absent); other members are ignored, in any order.
CodingResult<ExportableKey> decodeKeyFile(const QByteArray &bytes);

} // namespace ulvo
