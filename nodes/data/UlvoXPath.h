#pragma once

#include "base/Error.h"
#include "base/Result.h"
#include "nodes/data/SelectionTooLarge.h"

#include <QMap>
#include <QString>

namespace ulvo {

// What libxml2 reported when it could not parse a document or evaluate an expression.
class XmlError : public Error
{
public:
    XmlError(int code, QString message) : code(code), message(std::move(message)) {}
    // "<message> (XML error <code>)".
    QString localizedDescription() const override;

    int code;
    QString message;
};

// XPath over libxml2. The document is parsed as XML in recovery mode, with no network access, no
// external DTD and no entity substitution; the expression is evaluated from the root element with
// the root's own prefixed namespaces and then `namespaces` (which win) registered.
class UlvoXPath
{
public:
    UlvoXPath() = delete;

    // The pretty-printed JSON array of the text contents of the selected nodes; for an expression
    // whose result is a number, a string or a boolean (`count(//a)`), the array of that one value;
    // an empty array when the document has no root; SelectionTooLarge when the texts, each
    // counted as no less than what a selected node costs in memory whatever its text, would pass
    // `bound` next to the document, both in UTF-8 bytes (found before they are built). Throws
    // XmlError when the document cannot be parsed at all or the expression fails, with what
    // libxml2 said about it. Any thread; nothing is shared.
    static Result<QString, SelectionTooLarge>
    evaluateXPath(const QString &query, const QString &xml,
                  const QMap<QString, QString> &namespaces,
                  const GrowthBound &bound = kSelectionGrowth);
};

} // namespace ulvo
