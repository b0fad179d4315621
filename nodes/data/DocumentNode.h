#pragma once

#include "graph/Node.h"
#include "nodes/data/RunWrittenProperty.h"
#include "records/Document.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

// The Document node's settings: the document and its options
// ("documentnode.options.inferContentTypeAndEncoding" on, "documentnode.options.autoFormatInput"
// off, "documentnode.options.cursorposition" "0"; the panel adds
// "documentnode.options.hasBeenResized" once the user moved its divider). Copies share the option
// holder, which guards itself.
struct DocumentPropertyWrapper
{
    static const QString inferContentTypeAndEncodingKey;
    static const QString autoFormatInputKey;
    static const QString cursorPositionKey;
    static const QString hasBeenResizedKey;

    DocumentPropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    Document document{DocumentLang::Text, QString(), StringEncoding::utf8};
};

// {"options": <holder>, "document": <document>}. "document" is required; a missing or unreadable
// holder reads as the defaults, and a holder missing the infer or auto-format option gets its
// default.
void to_json(OrderedJson &json, const DocumentPropertyWrapper &record);
void from_json(const OrderedJson &json, DocumentPropertyWrapper &record);

class DocumentProperty : public RunWrittenProperty<DocumentPropertyWrapper>
{
public:
    static const QString key;
    DocumentProperty();
};

// Keeps one text document and posts it at every run with its template variables filled from the
// Aux input and the selected configuration. A document or text response body at the Set input
// replaces the stored document (or only its text) first; JSON is re-indented on the way in when
// asked. Filling is bounded (BoundedSubstitution): a text whose tokens would fill it past the
// bound fails the run with a warning, and the document is kept as it came.
class DocumentNode : public Node
{
public:
    explicit DocumentNode(Token token);
    NodeType nodeType() const override { return NodeType::Document; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{<old id>." into "{{<new id>." in the stored body.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;
    // The Document port's entry, then one per value of a stored JSON document.
    QList<AutoCompleteEntry> completionEntries(const Link &link) const override;

    std::shared_ptr<DocumentProperty> documentProperty() const;

private:
    std::shared_ptr<Port> m_set;
    std::shared_ptr<Port> m_aux;
    std::shared_ptr<Port> m_output;
};

} // namespace ulvo
