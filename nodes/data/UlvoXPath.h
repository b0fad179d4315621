#pragma once

#include "base/Error.h"
#include "base/Result.h"
#include "helpers/HelperFailure.h"
#include "helpers/HelperRun.h"
#include "nodes/data/SelectionTooLarge.h"

#include <QMap>
#include <QString>

#include <functional>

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

// Why a query gave no values, when it is not libxml2 refusing the document or the expression.
struct XPathFailure
{
    enum class Kind {
        // The selection would be too large to show (`selection`).
        SelectionTooLarge,
        // libxml2 holds no more than a fixed number of nodes at one step of a query.
        TooManyNodes,
        // The helper gave no answer (`helper`): a limit, a crash, Stop.
        Helper,
        // libxml2 did not read the document to its end (`cut`, `cutAt`): what it recovered would
        // answer for the part before the cut as if it were the whole document.
        DocumentCut,
    };
    // Why libxml2 stopped short of the document's end.
    enum class Cut {
        // Elements nested deeper than libxml2 reads (`cutAt` levels).
        Depth,
        // Entities that refer to themselves or expand past libxml2's bound.
        Entities,
        // A text, name or attribute value longer than libxml2 reads.
        Length,
        // The root element ended, to libxml2, before the text did (at line `cutAt`).
        Unread,
        // A NUL character, where libxml2 stops reading (at line `cutAt`).
        NulCharacter,
    };
    Kind kind = Kind::Helper;
    SelectionTooLarge selection = {};
    HelperFailure helper = {};
    Cut cut = Cut::Unread;
    quint32 cutAt = 0;

    bool stopped() const
    {
        return kind == Kind::Helper && helper.kind == HelperFailure::Kind::Stopped;
    }
    // Why there are no values, as a clause for a warning: "this XML would take more than 400 MB of
    // memory to read and query", "the XPath process stopped unexpectedly".
    QString reason() const;
};

// XPath over libxml2, which runs in the ulvo-xpath helper process under limits on its memory and
// processor time (HelperRun): whatever a document or query makes of libxml2 ends at worst the
// helper, never the application, and Stop ends it at once. The document is parsed as XML in
// recovery mode, with no network access, no external DTD and no entity substitution; recovery
// repairs what it can in place, and a document it could only read in part is refused rather than
// queried. The expression is evaluated from the root element with the root's own prefixed
// namespaces and then `namespaces` (which win) registered.
class UlvoXPath
{
public:
    UlvoXPath() = delete;

    // The pretty-printed JSON array of the text contents of the selected nodes; for an expression
    // whose result is a number, a string or a boolean (`count(//a)`), the array of that one value;
    // an empty array when the document has no root. XPathFailure when libxml2 did not read the
    // document whole, when the selection's texts would pass `bound` next to the document
    // (measured in UTF-8 bytes as their compact JSON array less escapes and brackets, before they
    // are built), when libxml2 holds too many nodes, or when the helper gave no answer
    // (`shouldStop` answered true, it passed a limit, it crashed). Throws
    // XmlError when the document cannot be parsed at all or the expression fails, with what
    // libxml2 said about it. Any thread; it blocks the calling thread while the helper runs.
    static Result<QString, XPathFailure> evaluateXPath(const QString &query, const QString &xml,
                                                       const QMap<QString, QString> &namespaces,
                                                       const std::function<bool()> &shouldStop = {},
                                                       const GrowthBound &bound = kSelectionGrowth);

    // The helper's limits for a document of `bytes`: libxml2's tree of a real document takes 14
    // to 21 times its text, of the tiniest elements 35 to 55 times, and parsing takes a fraction
    // of a second a megabyte. The limits leave room for the first and for queries that take many
    // times the parse, with a floor for small documents and no more memory than the shared
    // budget.
    static HelperRun::Limits limitsFor(qsizetype bytes);

    // The helper program's name (HelperRun::programPath).
    static constexpr const char *kHelperProgram = "ulvo-xpath";
};

} // namespace ulvo
