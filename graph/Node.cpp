/*
 * Implements what all node kinds share: three base properties, port and property registration,
 * labels, and completion for template variables. Position and enabled switch live in properties,
 * while m_placement holds copies that follow them by notification; writes go to the property and
 * reads come from the copy. Ports refer back to their node weakly, which works only once a
 * shared_ptr owns the node, so creation has to go through make().
 */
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
    // Shortest form that reads back as the same number. An exponent such as "1e+20" gets no ".0",
    // and the check for "n" does the same for "nan" and "inf".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

Node::Node(Token)
    : m_placement(std::make_shared<CanvasOriginProperty>(PropertyKey{originKey}, QPointF(0, 0)),
                  std::make_shared<BooleanProperty>(PropertyKey{enabledKey}, true)),
      m_id(generateShortId()), m_documentationId(QStringLiteral("default"))
{
    // These three are added before a kind's own constructor body runs, so they come first in the
    // saved order.
    addProperty(std::make_shared<StringProperty>(PropertyKey{labelKey}, QString()));
    // The list shares the very objects m_placement observes; a separate property under the same
    // key would be edited without the copy following.
    addProperty(m_placement.originProperty());
    addProperty(m_placement.enabledProperty());
}

Node::~Node() = default;

NodeType Node::nodeType() const
{
    return NodeType::Undefined;
}

Node::Placement::Placement(std::shared_ptr<CanvasOriginProperty> origin,
                           std::shared_ptr<BooleanProperty> enabled)
    : m_origin(origin->value()), m_enabled(enabled->value()), m_originProperty(std::move(origin)),
      m_enabledProperty(std::move(enabled))
{
    // The properties are given this object's address, so the placement must stay where it is and
    // unregister before it goes.
    m_originProperty->addObserver(this);
    m_enabledProperty->addObserver(this);
}

Node::Placement::~Placement()
{
    // The properties may outlive the node in a panel or an undo step.
    m_originProperty->removeObserver(this);
    m_enabledProperty->removeObserver(this);
}

QPointF Node::Placement::origin() const
{
    // A point is two numbers; without the lock a run could read the new x with the old y while the
    // node is being dragged.
    std::lock_guard lock(m_mutex);
    return m_origin;
}

bool Node::Placement::enabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void Node::Placement::propertyDidChange(PropertyProtocol &property)
{
    std::lock_guard lock(m_mutex);
    // Told apart by identity, not by key; a notification from any other property changes nothing.
    if (&property == m_originProperty.get())
        m_origin = m_originProperty->value();
    else if (&property == m_enabledProperty.get())
        m_enabled = m_enabledProperty->value();
}

bool Node::enabled() const
{
    return m_placement.enabled();
}

NodeResult Node::execute(Project &project, RunDelegate *)
{
    NodeResult result;
    // The base version posts nothing itself and just returns what the project reports for the
    // output ports.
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
    // The identifier tells unlabelled nodes of the same kind apart.
    return nodeTypeName(nodeType()) + QLatin1Char('~') + m_id;
}

QPointF Node::canvasOrigin() const
{
    return m_placement.origin();
}

void Node::setCanvasOrigin(const QPointF &origin)
{
    // Only the property is written; the copy that canvasOrigin() returns is updated through
    // propertyDidChange.
    if (const auto property = this->property<CanvasOriginProperty>(originKey))
        property->setValue(origin);
}

QString Node::description() const
{
    const QPointF origin = canvasOrigin();
    const QString where = QLatin1Char('(') + coordinateText(origin.x()) + QStringLiteral(", ") +
                          coordinateText(origin.y()) + QLatin1Char(')');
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
    // Must stay the same path that ManifestContextHolder::makeContext builds, source node id then
    // port title, or accepted completions would not resolve.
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
    // The tag's raw pointer stays valid because m_ports keeps the port alive. Both lists grow
    // together here, which keeps their indexes aligned.
    m_portTags.append({port.get(), portCode(*port)});
    return port;
}

quint32 Node::portCode(const Port &port)
{
    // Distinct for each pair only while the direction's raw value is below 3: type 5 with
    // direction 1 gives 16, and type 5 with direction 2 gives 17.
    return quint32(rawValue(port.portType())) * 3 + quint32(rawValue(port.direction()));
}

void Node::addProperty(std::shared_ptr<PropertyProtocol> property)
{
    // Order matters beyond saving: property() returns the first match, so a later property with
    // the same key and class is not found.
    m_properties.append(std::move(property));
}

void Node::bindPorts()
{
    // Runs after the whole constructor chain, when weak_from_this() has an owner to refer to.
    // Ports added later are bound by addPort itself.
    for (const auto &port : m_ports)
        port->m_node = weak_from_this();
}

} // namespace ulvo
