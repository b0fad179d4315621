/*
 * Gives the canvas tests light node kinds and the display that reads their records.
 * registerCanvasTestKinds() ties the parts together: it hands NodeFactory a maker for each
 * registered type and installs the request display, so it has to run before a test creates nodes
 * through the factory. The maker chooses ports and properties by type and returns a KindNode. What
 * a kind stores beyond its ports sits as JSON text in a record property found by its key. The
 * display parses that text again on each call and keeps no copy, so a changed record shows the
 * next time it is asked.
 */
#pragma once

#include "base/JsonText.h"
#include "canvas/RequestNodeDisplay.h"
#include "graph/NodeFactory.h"
#include "tests/core/TestNodes.h"

#include <QColor>

namespace ulvo::test {

// A property whose value is a JSON record kept as text, as the families' record properties
// ("requestnode.property", "labelnode.property") store theirs.
class JsonRecordProperty : public PropertyProtocol
{
public:
    // The text is taken unchecked, so it must already be valid JSON: record() dereferences the
    // parse result without a test.
    JsonRecordProperty(const QString &key, const QString &json)
        : PropertyProtocol(PropertyKey{key}), m_json(json)
    {}

    std::optional<QString> encodedValue() const override
    {
        std::lock_guard lock(m_mutex);
        return m_json;
    }
    bool setEncodedValue(const QString &text) override
    {
        // Text that does not parse is refused before anything changes: the old value stays and
        // observers hear nothing.
        if (!parseJson(text.toUtf8()))
            return false;
        {
            // The lock ends with this block, before observers are told. The mutex is not
            // recursive, so an observer reading encodedValue() from the notification would
            // otherwise block on it.
            std::lock_guard lock(m_mutex);
            m_json = text;
        }
        notifyObservers();
        return true;
    }
    OrderedJson record() const { return *parseJson(encodedValue()->toUtf8()); }
    void setRecord(const OrderedJson &json)
    {
        setEncodedValue(QString::fromUtf8(compactJson(json)));
    }

    // The request property's "repaint the method badge" flag, set around a notification.
    bool redrawMethod = false;

private:
    // Mutable because the const getter has to lock it too.
    mutable std::mutex m_mutex;
    QString m_json;
};

// A test kind with ports and extra record properties.
class KindNode : public TestNode
{
public:
    KindNode(Token token, NodeType type, const std::vector<PortSpec> &ports,
             const std::vector<std::shared_ptr<PropertyProtocol>> &properties)
        : TestNode(token, type, ports)
    {
        for (const auto &property : properties)
            addProperty(property);
    }

    // A kind that names another node ("test.reference") follows that node to its new id.
    void remapNodeIds(const QHash<QString, QString> &newIds) override
    {
        const auto reference = record(QStringLiteral("test.reference"));
        if (!reference)
            return;
        // A parsed copy; the change reaches the property only through setRecord(), which also
        // notifies.
        OrderedJson json = reference->record();
        const QString id = QString::fromStdString(json.value("node", std::string()));
        // An id outside the map is left as it is, without a notification. This covers a reference
        // to a node that was not renamed, and a record without "node", which reads as an empty
        // string.
        if (newIds.contains(id)) {
            json["node"] = newIds.value(id).toStdString();
            reference->setRecord(json);
        }
    }

    std::shared_ptr<JsonRecordProperty> record(const QString &key) const
    {
        for (const auto &property : properties()) {
            // Null also when the key exists but its property is not a JSON record, since the cast
            // fails then.
            if (property->key() == key)
                return std::dynamic_pointer_cast<JsonRecordProperty>(property);
        }
        return nullptr;
    }
};

using PM = PortMessageType;
using PD = PortDirection;

inline const PortMessageTypes anyMessage{PM::Collection, PM::Document, PM::Form,
                                         PM::Request,    PM::File,     PM::Payload};

inline std::shared_ptr<Node> makeKind(NodeType type)
{
    std::vector<PortSpec> ports;
    std::vector<std::shared_ptr<PropertyProtocol>> properties;
    switch (type) {
    case NodeType::Request:
        // The last number of a port is how many links it takes. With 1 a second link replaces the
        // first, which the tests of full ports depend on; 64 leaves room for several.
        ports = {{PortType::Body, {PM::Collection, PM::Document, PM::Form, PM::File}, PD::input, 1},
                 {PortType::Aux, {PM::Collection, PM::Document}, PD::input, 64},
                 {PortType::Request, {PM::Request}, PD::output, 64}};
        properties = {std::make_shared<JsonRecordProperty>(
            QStringLiteral("requestnode.property"), QStringLiteral(R"({"url":"","method":0})"))};
        break;
    case NodeType::Client:
    case NodeType::Browser:
    case NodeType::WebSocket:
        ports = {{PortType::Request, {PM::Request}, PD::input, 1},
                 {PortType::Aux, {PM::Collection, PM::Document}, PD::input, 64},
                 {PortType::Headers, {PM::Collection}, PD::output, 64},
                 {PortType::Payload, {PM::Payload}, PD::output, 64}};
        break;
    case NodeType::Print:
        ports = {{PortType::AnyValue, anyMessage, PD::input, 64}};
        break;
    case NodeType::Document:
        ports = {{PortType::Aux, {PM::Collection, PM::Document}, PD::input, 64},
                 {PortType::Document, {PM::Document}, PD::output, 64}};
        break;
    case NodeType::Label:
        properties = {std::make_shared<JsonRecordProperty>(
            QStringLiteral("labelnode.property"),
            QStringLiteral(R"({"note":{"language":0,"body":"label"},"width":100,"height":56})"))};
        break;
    case NodeType::Path:
        ports = {{PortType::Input, {PM::Document}, PD::input, 1},
                 {PortType::Output, {PM::Document}, PD::output, 64}};
        // The record that KindNode::remapNodeIds() rewrites; among these kinds only this one has
        // it, and it starts out naming no node.
        properties = {std::make_shared<JsonRecordProperty>(QStringLiteral("test.reference"),
                                                           QStringLiteral(R"({"node":""})"))};
        break;
    default:
        ports = {{PortType::Input, {PM::Document}, PD::input, 1},
                 {PortType::Output, {PM::Document}, PD::output, 64}};
        break;
    }
    return Node::make<KindNode>(type, ports, properties);
}

// The request family's display as the tests know it: "url" and "method" of the record.
class TestRequestDisplay : public RequestNodeDisplay
{
public:
    Badge badge(const Node &node) const override
    {
        static const Badge badges[] = {{QStringLiteral("GET"), QColor(0x60aefe)},
                                       {QStringLiteral("POST"), QColor(0x48cb90)},
                                       {QStringLiteral("PUT"), QColor(0xfca12f)},
                                       {QStringLiteral("PAT"), QColor(0xF93E3E)},
                                       {QStringLiteral("DEL"), QColor(0xF93E3E)}};
        // A record without "method" counts as 0, so its badge is GET.
        const int method = int(record(node).value("method", 0));
        // The method is the index into the table above, so the order of the rows matters. Clamping
        // keeps other numbers inside it: -1 gives GET and 9 gives DEL.
        return badges[std::clamp(method, 0, 4)];
    }
    QString url(const Node &node) const override
    {
        return QString::fromStdString(record(node).value("url", std::string()));
    }
    bool redrawsMethod(const PropertyProtocol &property) const override
    {
        // The pointer cast yields null for other kinds of property, which then simply ask for no
        // repaint.
        auto *record = dynamic_cast<const JsonRecordProperty *>(&property);
        return record && record->redrawMethod;
    }

private:
    static OrderedJson record(const Node &node)
    {
        const auto *kind = dynamic_cast<const KindNode *>(&node);
        const auto property = kind ? kind->record(QStringLiteral("requestnode.property")) : nullptr;
        // An empty object stands for a node of another class or without a request record, so
        // badge() and url() fall back to their defaults instead of failing.
        return property ? property->record() : OrderedJson::object();
    }
};

// Registers the test kinds (every kind but Undefined, Task and Query, so menus have something
// to leave out) and the request display. Called before every test: a suite of the application's
// own kinds registers those over them.
inline void registerCanvasTestKinds()
{
    for (NodeType type : allNodeTypes()) {
        if (type == NodeType::Undefined || type == NodeType::Task || type == NodeType::Query)
            continue;
        // The type is captured by value because the factory calls the maker long after this loop
        // variable is gone.
        NodeFactory::registerKind(type, [type] { return makeKind(type); });
    }
    RequestNodeDisplay::install(std::make_shared<TestRequestDisplay>());
}

} // namespace ulvo::test
