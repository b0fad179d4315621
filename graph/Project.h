#pragma once

#include "base/JsonText.h"
#include "base/Result.h"
#include "graph/Inspectable.h"
#include "graph/Link.h"
#include "graph/Message.h"
#include "graph/MessageBus.h"
#include "graph/Node.h"
#include "graph/ProjectError.h"
#include "records/Configuration.h"
#include "records/OptionHolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>

namespace ulvo {

// The graph of one document: its nodes, the links between their ports, its configurations of
// variables, its options and the message bus over which the nodes exchange payloads during a run.
//
// The document owns one project (by std::shared_ptr); the canvas, panels and runner share it.
// The main thread edits the node and link lists while a run reads them on the runner's thread,
// so each list guards itself and readers get copies.
//
// Links are added by the caller: it makes a Link, asks add() whether the project takes it, and
// appends it with appendLink() when no error came back.
class Project : public std::enable_shared_from_this<Project>, public Inspectable
{
public:
    // A new, empty project: a new upper-case UUID as `id` and a second one as `transientId`, one
    // selected configuration "Default" without variables, and the project options
    // "project.options.storeEncrypted" "0", "project.options.secureValuesStoreEncrypted" "1",
    // "project.options.zoomLevel" "100" and "project.options.description" "" (the holder itself
    // encrypts its secure values when encoded).
    Project();
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    QString id() const;
    void setId(const QString &id);
    // Where the project's document is saved; empty while it is untitled. Never stored: the
    // document sets it when it opens or saves a file.
    QUrl filename() const;
    void setFilename(const QUrl &filename);
    // The places the document was at earlier in this session (never stored), oldest first.
    QList<QUrl> formerFilenames() const;
    bool selected() const;
    void setSelected(bool selected);
    // Identifies this in-memory instance (never stored).
    const QString &transientId() const { return m_transientId; }
    // The transient ids of the untitled projects this one was brought back from after the
    // application ended without closing them (never stored): where its document was before.
    QStringList formerTransientIds() const;
    void addFormerTransientId(const QString &id);

    // The first selected configuration feeds the "env" branch of the variable context.
    QList<std::shared_ptr<Configuration>> configurations() const;
    void setConfigurations(const QList<std::shared_ptr<Configuration>> &configurations);
    // Keys "project.options.<name>"; the holder guards its own values.
    std::shared_ptr<OptionHolder> options() const;
    void setOptions(std::shared_ptr<OptionHolder> options);

    // The nodes, unordered as far as callers are concerned (kept in insertion order); within the
    // project a node is identified by its id.
    QList<std::shared_ptr<Node>> nodes() const;
    // Adds the node unless one with its id is already there; says whether it was added.
    bool insert(std::shared_ptr<Node> node);
    std::shared_ptr<Node> node(const QString &id) const;
    void setNodes(const QList<std::shared_ptr<Node>> &nodes);

    // The links in the order they were appended: the order of inputs for message reading.
    QList<std::shared_ptr<Link>> links() const;
    void appendLink(std::shared_ptr<Link> link);
    void setLinks(const QList<std::shared_ptr<Link>> &links);

    // Stored records of nodes whose kind this build cannot make, and of the links that touch
    // them. The file code keeps them as they were read and writes them back unchanged, so opening
    // and saving a project made by a newer version loses nothing. Opaque to the model: these
    // nodes are not in nodes(), never run and are not shown.
    struct KeptRecords
    {
        QList<OrderedJson> nodeEntries;
        QList<OrderedJson> linkEntries;
    };
    KeptRecords keptRecords() const;
    void setKeptRecords(KeptRecords records);

    MessageBus &messageBus() { return m_messageBus; }
    const MessageBus &messageBus() const { return m_messageBus; }

    // Whether `link` may join the project. Refuses, in this order: a full target port (counted
    // among the project's own links), a link equal to one of `against`, and (when asked) a link
    // that closes a cycle among `against`. Changes nothing.
    Result<void, ProjectError> add(const std::shared_ptr<Link> &link,
                                   const QList<std::shared_ptr<Link>> &against,
                                   bool checkCycle) const;
    // Removes the node (by id) and every link that touches it.
    void remove(const Node &node);
    // Removes every link equal to `link`.
    void remove(const Link &link);

    // The enabled nodes linked to at least one other enabled node; `links` receives the links
    // among them (each once).
    QList<std::shared_ptr<Node>> runnableNodes(QList<std::shared_ptr<Link>> &links) const;
    // Nodes in an order where every link runs forwards; refuses links that form a cycle.
    static Result<QList<std::shared_ptr<Node>>, ProjectError>
    topologicalOrder(const QList<std::shared_ptr<Link>> &links,
                     const QList<std::shared_ptr<Node>> &nodes);
    // What a run executes: the runnable nodes in topological order, grouped and ordered as
    // GraphUtil::executionSequence() does, computed over one index of the nodes.
    Result<QList<QList<std::shared_ptr<Node>>>, ProjectError> executionSequence() const;

    // For each of the node's ports of `direction`, in port order, the first message posted from
    // it (at most one per port).
    QList<Message> messages(const Node &node, PortDirection direction) const;
    // The source node of every link ending at `port`, in link order (a node linked twice is
    // listed twice): its count is the number of connections of the port.
    QList<std::shared_ptr<Node>> links(const Port &port) const;

    // The payload of the first message reaching the input `port` that is a K, or nullptr.
    template <typename K> std::shared_ptr<const K> firstIncomingPayload(const Port &port) const
    {
        for (const Message &message : m_messageBus.messages(port, *this)) {
            if (auto payload = std::dynamic_pointer_cast<const K>(message.payload))
                return payload;
        }
        return nullptr;
    }

    // A fingerprint of what a save would change, valid within one launch: links, node ids,
    // option values and configuration variables (not positions, labels or names).
    qint64 computeSignature() const;

    QString inspectableId() const override { return QStringLiteral("project"); }

private:
    mutable std::mutex m_fieldsMutex;
    QString m_id;
    QUrl m_filename;
    QList<QUrl> m_formerFilenames;
    bool m_selected = false;
    const QString m_transientId;
    QStringList m_formerTransientIds;
    QList<std::shared_ptr<Configuration>> m_configurations;
    std::shared_ptr<OptionHolder> m_options;
    KeptRecords m_keptRecords;

    mutable std::mutex m_nodesMutex;
    QList<std::shared_ptr<Node>> m_nodes;
    mutable std::mutex m_linksMutex;
    QList<std::shared_ptr<Link>> m_links;

    MessageBus m_messageBus;
};

} // namespace ulvo
