#include "graph/Node.h"

#include "base/NanoID.h"
#include "graph/Link.h"
#include "graph/PortMetaSig.h"
#include "graph/Project.h"

#include <QLocale>

namespace ulvo {

const QString Node::labelKey = QStringLiteral("node.label");
const QString Node::originKey = QStringLiteral("node.canvas.origin");
const QString Node::enabledKey = QStringLiteral("node.enabled");

namespace {

// A coordinate with at least one digit after the decimal point: 0.0, 12.5, 40.0.
QString coordinateText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

Node::Node(Token) : m_id(generateShortId()), m_documentationId(QStringLiteral("default"))
{
    addProperty(std::make_shared<StringProperty>(PropertyKey{labelKey}, QString()));
    addProperty(std::make_shared<CanvasOriginProperty>(PropertyKey{originKey}, QPointF(0, 0)));
    addProperty(std::make_shared<BooleanProperty>(PropertyKey{enabledKey}, true));
}

Node::~Node() = default;

NodeType Node::nodeType() const
{
    return NodeType::Undefined;
}

bool Node::enabled() const
{
    const auto property = this->property<BooleanProperty>(enabledKey);
    return !property || property->value();
}

NodeResult Node::execute(Project &project, RunDelegate *)
{
    NodeResult result;
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

void Node::cancel()
{}

std::optional<QString> Node::label() const
{
    const auto property = this->property<StringProperty>(labelKey);
    if (!property)
        return std::nullopt;
    QString text = property->value();
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QString Node::typeDescription() const
{
    return nodeTypeCaseName(nodeType());
}

QString Node::defaultLabel() const
{
    return label().value_or(nodeTypeName(nodeType()));
}

QString Node::displayName() const
{
    if (std::optional<QString> text = label())
        return *text;
    return nodeTypeName(nodeType()) + QLatin1Char('~') + m_id;
}

std::optional<QPointF> Node::canvasOrigin() const
{
    if (const auto property = this->property<CanvasOriginProperty>(originKey))
        return property->value();
    return std::nullopt;
}

void Node::setCanvasOrigin(const QPointF &origin)
{
    if (const auto property = this->property<CanvasOriginProperty>(originKey))
        property->setValue(origin);
}

QString Node::description() const
{
    // A node always has its position; one whose property was removed says so instead of
    // inventing a point.
    const std::optional<QPointF> origin = canvasOrigin();
    const QString where = origin ? QLatin1Char('(') + coordinateText(origin->x()) +
                                       QStringLiteral(", ") + coordinateText(origin->y()) +
                                       QLatin1Char(')')
                                 : QStringLiteral("(no position)");
    return QStringLiteral("Node ") + defaultLabel() + QLatin1Char(':') + typeDescription() +
           QStringLiteral(" with id ") + m_id + QStringLiteral(" - ") + where + QLatin1Char('\n');
}

void Node::remapNodeIds(const QHash<QString, QString> &)
{}

std::shared_ptr<ContextAutoCompleteDataSource>
Node::auxCompletionSource(const Project &project) const
{
    std::shared_ptr<Port> aux;
    for (const auto &port : m_ports) {
        if (port->direction() == PortDirection::input && port->portType() == PortType::Aux) {
            aux = port;
            break;
        }
    }
    if (!aux)
        return nullptr;

    auto source = std::make_shared<ContextAutoCompleteDataSource>();
    for (const auto &link : project.links()) {
        if (link->to() != aux)
            continue;
        if (const std::shared_ptr<Node> from = link->from()->node())
            source->entries().append(from->completionEntries(*link));
    }
    return source;
}

QList<AutoCompleteEntry> Node::completionEntries(const Link &link) const
{
    // The path prefix under which the template context exposes the source port's payload.
    const Port &from = *link.from();
    const std::shared_ptr<Node> fromNode = from.node();
    AutoCompleteEntry entry;
    entry.value =
        (fromNode ? fromNode->id() : m_id) + QLatin1Char('.') + portTypeTitle(from.portType());
    entry.description = PortMetaSig::documentation(from);
    entry.type = AutoCompleteEntryType::ulvoVariable;
    entry.nodeLabel = label();
    entry.pairAction = AutoPairAction::noMove();
    entry.isTemplateValue = true;
    return {entry};
}

QString Node::inspectableId() const
{
    return QStringLiteral("node_") + m_id;
}

std::shared_ptr<Port> Node::addPort(PortType portType, PortMessageTypes messageTypes,
                                    PortDirection direction, int maxConnections)
{
    std::shared_ptr<Port> port(
        new Port(portType, std::move(messageTypes), direction, maxConnections));
    // While a kind's constructor runs the node has no owner yet; make() binds the ports then.
    port->m_node = weak_from_this();
    m_ports.append(port);
    return port;
}

void Node::addProperty(std::shared_ptr<PropertyProtocol> property)
{
    m_properties.append(std::move(property));
}

void Node::bindPorts()
{
    for (const auto &port : m_ports)
        port->m_node = weak_from_this();
}

} // namespace ulvo
