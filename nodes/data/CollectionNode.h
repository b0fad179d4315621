#pragma once

#include "graph/Node.h"
#include "nodes/data/RunWrittenProperty.h"
#include "records/ContextVariableProcessor.h"
#include "records/OptionHolder.h"
#include "records/QvCollection.h"

#include <memory>

namespace ulvo {

// The Collection node's settings: its rows and options ("collection.options.overwriteExistingKeys"
// on; "collection.options.pairDelimeter" "=" and "collection.options.lineDelimeter" "&", kept
// for the file format). Copies share the option holder and the rows, which guard themselves.
struct CollectionPropertyWrapper
{
    static const QString overwriteExistingKeysKey;
    static const QString pairDelimiterKey;
    static const QString lineDelimiterKey;

    static std::shared_ptr<OptionHolder> defaultOptions();

    std::shared_ptr<OptionHolder> options = defaultOptions();
    QvCollection collection;
};

// {"options": <holder>, "collection": <collection>}; both required.
void to_json(OrderedJson &json, const CollectionPropertyWrapper &record);
void from_json(const OrderedJson &json, CollectionPropertyWrapper &record);

class CollectionProperty : public RunWrittenProperty<CollectionPropertyWrapper>
{
public:
    static const QString key;
    CollectionProperty();
    // Secure rows are sealed on their own unless the whole file is encrypted or the project keeps
    // secure values in plain text; every other row is stored plain.
    void prepareForSave(Project &project) override;
};

// The collection a run posts: the enabled rows in order, "." in keys written "-", a repeated
// name given the alias "<key>-<n>" with the smallest free n, and values with the variable flag
// filled through `filling` when one is given. Rows may come from a server's reply (on Set or
// Append), so they are filled within one bound together: many rows can each repeat a large value
// just as one text can. Always a dictionary; new rows, never the stored ones. Linear in the
// number of rows.
Result<QvCollection, SubstitutionTooLarge>
makeOutputCollection(BoundedSubstitution *filling, const QList<QvCollectionElementPtr> &elements);

// `delimiter` with its escapes read: a backslash before 0, t, n, r, " or ' stands for NUL, tab,
// line feed, carriage return or the quote when the backslashes before it are even in number
// (those pairs are kept as they are); every other character stays.
QString unescapeDelimiter(const QString &delimiter);

// The rows of `text`: split at every `lineDelimiter`, each piece split at every `pairDelimiter`;
// a piece of exactly two parts is a row (key, value), any other piece is skipped. Nothing is
// trimmed or decoded. Both delimiters must be non-empty.
QvCollection rowsFromText(const QString &text, const QString &pairDelimiter,
                          const QString &lineDelimiter);

// Keeps key/value rows and posts the enabled ones at every run with their variables filled. A
// collection at the Set input replaces the rows, and so does a document, read as rows with the
// pair and line delimiter options (rowsFromText); it is ignored while either option is empty;
// collections at the Append input are added (a row with a key already present replaces the first
// such row when overwriting is on). Rows taken from inputs are copies: the upstream payload's rows
// are never shared. Rows whose variables would fill past the bound fail the run with a warning;
// the rows are kept as they came.
class CollectionNode : public Node
{
public:
    explicit CollectionNode(Token token);
    NodeType nodeType() const override { return NodeType::Collection; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{<old id>." into "{{<new id>." in the rows' values.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;
    // One entry per emitted row: "<id>.Collection.<alias or key>".
    QList<AutoCompleteEntry> completionEntries(const Link &link) const override;

    std::shared_ptr<CollectionProperty> collectionProperty() const;

private:
    std::shared_ptr<Port> m_set;
    std::shared_ptr<Port> m_append;
    std::shared_ptr<Port> m_aux;
    std::shared_ptr<Port> m_output;
};

} // namespace ulvo
