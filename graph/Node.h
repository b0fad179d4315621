#pragma once

#include "graph/Inspectable.h"
#include "graph/NodeResult.h"
#include "graph/NodeType.h"
#include "graph/Port.h"
#include "graph/TypedProperties.h"
#include "records/AutoCompleteEntry.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVarLengthArray>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

class Link;
class Project;
class RunDelegate;

// Base class of every node kind: a short identifier, ports in creation order, properties in the
// order they are saved, and the operations the project, runner, canvas, inspector and output
// viewer call without knowing the kind.
//
// Nodes are always owned by std::shared_ptr (their ports refer back to them weakly). A kind
// declares a constructor taking a Node::Token, adds its ports and properties there, and is
// created with Node::make<Kind>() (or through NodeFactory):
//
//     class HashNode : public Node {
//     public:
//         explicit HashNode(Token token) : Node(token) { addPort(PortType::Input, ...); }
//         NodeType nodeType() const override { return NodeType::Hash; }
//     };
//     auto node = Node::make<HashNode>();
//
// Threading: nodes are edited on the main thread; the runner calls execute() on its own thread.
// Property values guard themselves. The identifier is only replaced right after creation (when
// restored from a file or pasted), before the node is shared with a run.
class Node : public std::enable_shared_from_this<Node>, public Inspectable
{
public:
    // Proof that a node is being built through Node::make, which binds the ports to their node.
    class Token
    {
        Token() = default;
        friend class Node;
    };

    template <typename Kind, typename... Args> static std::shared_ptr<Kind> make(Args &&...args)
    {
        auto node = std::make_shared<Kind>(Token{}, std::forward<Args>(args)...);
        node->bindPorts();
        return node;
    }

    // The keys of the properties every node has; panels and views that edit or follow them use
    // these.
    static const QString labelKey;
    static const QString originKey;
    static const QString enabledKey;

    explicit Node(Token);
    ~Node() override;
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    const QString &id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    const QList<std::shared_ptr<Port>> &ports() const { return m_ports; }

    // A port as ordering a run reads it: its address, and its type and direction packed into a
    // number below 128 that two ports of one node share exactly when their ids are equal.
    struct PortTag
    {
        const Port *port;
        quint32 code;
    };
    static quint32 portCode(const Port &port);
    // One tag per port, in port order, kept in the node itself: ordering a large project reads
    // them of every node, and reading them through the ports costs a visit to each port.
    const QVarLengthArray<PortTag, 4> &portTags() const { return m_portTags; }
    const QString &documentationId() const { return m_documentationId; }
    bool requiresUserInteraction() const { return m_requiresUserInteraction; }
    const QList<std::shared_ptr<PropertyProtocol>> &properties() const { return m_properties; }

    // The first property of class P under `key`, or nullptr.
    template <typename P> std::shared_ptr<P> property(const QString &key) const
    {
        for (const auto &candidate : m_properties) {
            if (candidate->key() != key)
                continue;
            if (auto typed = std::dynamic_pointer_cast<P>(candidate))
                return typed;
        }
        return nullptr;
    }

    virtual NodeType nodeType() const;
    // The "node.enabled" switch; a node without it counts as enabled.
    virtual bool enabled() const;
    // The node's run, on the runner's thread. Reads its inputs from the project's message bus,
    // posts its outputs there and returns the messages of its output ports. May throw (NodeError,
    // NodeIssue or any other error); the runner reports what it throws. `delegate` is null when
    // the run's observer is gone.
    virtual NodeResult execute(Project &project, RunDelegate *delegate);
    // Called on the main thread while this node may be executing on the runner's thread.
    virtual void cancel();

    // The "node.label" text when it is not blank (returned untrimmed), else none.
    std::optional<QString> label() const;
    // The kind's case name; the Request kind gives its URL.
    virtual QString typeDescription() const;
    // The label, else the kind's name: the title on the canvas.
    virtual QString defaultLabel() const;
    // The label, else the kind's name, "~" and the identifier: how output blocks are headed.
    QString displayName() const;

    QPointF canvasOrigin() const;
    // Sets "node.canvas.origin" (which notifies its observers).
    void setCanvasOrigin(const QPointF &origin);

    // "Node <default label>:<type description> with id <id> - (<x>, <y>)" and a line break.
    QString description() const;

    // Rewrites other nodes' identifiers stored in the node's settings after a paste.
    virtual void remapNodeIds(const QHash<QString, QString> &newIds);

    // Template-variable completion offered by the nodes linked to this node's Aux input.
    std::shared_ptr<ContextAutoCompleteDataSource>
    auxCompletionSource(const Project &project) const;
    // What this node offers to an editor of the node at the other end of `link`.
    virtual QList<AutoCompleteEntry> completionEntries(const Link &link) const;

    QString inspectableId() const override;

    // Nodes are the same node when their identifiers are equal.
    bool operator==(const Node &other) const { return m_id == other.m_id; }

protected:
    std::shared_ptr<Port> addPort(PortType portType, PortMessageTypes messageTypes,
                                  PortDirection direction, int maxConnections);
    void addProperty(std::shared_ptr<PropertyProtocol> property);
    void setDocumentationId(const QString &id) { m_documentationId = id; }
    void setRequiresUserInteraction(bool required) { m_requiresUserInteraction = required; }

private:
    // The position and the switch, which every run reads of every node, kept beside the node's
    // other fields and following the two properties through their notifications: read through
    // the properties' own storage they cost a few cache misses per node, which dominates ordering
    // a large project.
    class Placement final : public PropertyChangeObserver
    {
    public:
        Placement(std::shared_ptr<CanvasOriginProperty> origin,
                  std::shared_ptr<BooleanProperty> enabled);
        ~Placement() override;
        Placement(const Placement &) = delete;
        Placement &operator=(const Placement &) = delete;

        const std::shared_ptr<CanvasOriginProperty> &originProperty() const
        {
            return m_originProperty;
        }
        const std::shared_ptr<BooleanProperty> &enabledProperty() const
        {
            return m_enabledProperty;
        }
        QPointF origin() const;
        bool enabled() const;
        void propertyDidChange(PropertyProtocol &property) override;

    private:
        // Taken while a change is copied in, so that of two writers racing, the copy made last
        // holds the value written last.
        mutable std::mutex m_mutex;
        QPointF m_origin;
        bool m_enabled = true;
        const std::shared_ptr<CanvasOriginProperty> m_originProperty;
        const std::shared_ptr<BooleanProperty> m_enabledProperty;
    };

    void bindPorts();

    // The ports, their tags and the placement first, next to each other: ordering a run reads
    // the tags and the placement of every node.
    QList<std::shared_ptr<Port>> m_ports;
    QVarLengthArray<PortTag, 4> m_portTags;
    Placement m_placement;
    QString m_id;
    QString m_documentationId;
    bool m_requiresUserInteraction = false;
    QList<std::shared_ptr<PropertyProtocol>> m_properties;
};

inline size_t qHash(const Node &node, size_t seed = 0)
{
    return qHash(node.id(), seed);
}

} // namespace ulvo
