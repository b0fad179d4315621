#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "platform/encoding/StringEncoding.h"
#include "records/DocumentLang.h"
#include "records/DocumentLineEnding.h"
#include "records/OptionFlag.h"

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// The one record in which the system keeps and passes text (the Document node's record,
// `DocumentNode::Document`): what a Document node stores and posts, the data of every document
// payload, the scripts, patterns, queries and notes other kinds keep, what the editor loads and
// saves, request bodies. A plain value: copied, never shared, no identity.
//
// `encoding` is used whenever the text becomes bytes or is read back; `lastEditPosition` is the
// UTF-16 offset of the editor's first selection when the editor built the record.
struct Document
{
    DocumentLang language = DocumentLang::Text;
    QString body;
    StringEncoding encoding = StringEncoding::utf8;
    // Of interest to documents: variable, wrap, autoPair.
    QList<OptionFlag> flags;
    // Display name of the node that last produced the document.
    std::optional<QString> createdBy;
    DocumentLineEnding lineEnding = DocumentLineEnding::LF;
    qint64 lastEditPosition = 0;

    Document() = default;
    // A new document: flags variable, wrap and auto pair (in this order), no creator, LF, 0.
    Document(DocumentLang language, QString body, StringEncoding encoding);

    // The body with every line break rewritten to `lineEnding`.
    QString bodyWithLineEnding() const;

    // All seven members: "language", "body", "encoding", "flags", "createdBy" (null when
    // absent), "lineEnding", "lastEditPosition".
    OrderedJson toJson() const;
    // Fails when "language" (0-32), "body", "encoding" (a non-negative whole number) or "flags"
    // is missing or invalid; a missing or invalid "createdBy", "lineEnding" or
    // "lastEditPosition" reads as absent, LF and 0.
    static CodingResult<Document> fromJson(const OrderedJson &json,
                                           const QStringList &codingPath = {});

    bool operator==(const Document &) const = default;
};

} // namespace ulvo
