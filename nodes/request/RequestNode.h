#pragma once

#include "base/Result.h"
#include "graph/Node.h"
#include "graph/Property.h"
#include "records/OptionFlag.h"
#include "records/OptionHolder.h"
#include "records/QvHttpMethod.h"
#include "records/UlvoRequest.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace ulvo {

// The Request node's stored settings. `options` is shared by reference with the panel that edits
// it; the other fields are copied with the record.
struct RequestPropertyWrapper
{
    std::shared_ptr<OptionHolder> options;
    // As typed, template tokens unresolved.
    QString url;
    QvHttpMethod method = QvHttpMethod::Get;
    // Variable (2) turns template substitution in the URL on; auto pair (5) is the editor's.
    QList<OptionFlag> fieldFlags;

    // Store-encrypted holder with "request.options.inferContentType" and
    // "request.options.sendDefaultHeaders" on, empty URL, GET, flags [2, 5].
    static RequestPropertyWrapper makeDefault();
};

// {"options", "url", "method" (0-15), "fieldFlags"}: all four required.
void to_json(OrderedJson &json, const RequestPropertyWrapper &wrapper);
void from_json(const OrderedJson &json, RequestPropertyWrapper &wrapper);

class RequestNodeProperty : public Property<RequestPropertyWrapper>
{
public:
    RequestNodeProperty();

    // Set by the panel when the user picks another method, so the canvas view redraws its badge.
    std::atomic<bool> uiShouldRedrawMethod = false;
};

// Why no URL could be composed: nothing was left of the text after trimming and template
// substitution, or the text is no URL with a host.
enum class RequestNodeURLError { URLEmpty, InvalidURL };

// Composes a request from its stored method and URL and from what reaches its inputs (a body,
// query parameters, headers, variable sources) and posts it; it never sends anything.
class RequestNode : public Node
{
public:
    explicit RequestNode(Token token);

    NodeType nodeType() const override { return NodeType::Request; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    void remapNodeIds(const QHash<QString, QString> &newIds) override;
    // The URL text as stored.
    QString typeDescription() const override;
    QString defaultLabel() const override { return QStringLiteral("request"); }

    std::shared_ptr<RequestNodeProperty> requestProperty() const { return m_property; }

    // The composed URL: substituted, encoded, with the default scheme and the Parameters input's
    // items appended.
    Result<QUrl, RequestNodeURLError> buildRequestURL(const Project &project,
                                                      const UlvoCtx::ManifestEntry &context) const;
    // Name and value of every row that reached the Parameters input (alias before key); a later
    // row replaces the value of an earlier name, the first message's rows win over later ones.
    // Rows keep the order in which their names first appeared.
    QList<std::pair<QString, QString>> collectQueryParameters(const Project &project) const;
    // One header per row that reached the Headers input, in order; secure rows give secure
    // headers.
    QList<Header> collectRequestHeaders(const Project &project) const;

private:
    std::shared_ptr<Port> port(PortType type, PortDirection direction) const;

    std::shared_ptr<RequestNodeProperty> m_property;
};

} // namespace ulvo
