#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "graph/NodeType.h"
#include "graph/Project.h"
#include "records/Configuration.h"
#include "records/OptionHolder.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ulvo {

// The stored form of a project graph: plain records mirroring a Project with identifiers in
// place of object references. Documents hold one inside their container; snippet files, the
// canvas copy buffer and the example projects hold one as JSON. Each record's JSON is an object
// of its field names in field order; readers accept any member order and fail, naming the
// member, on a missing member or a wrong JSON type.

// One end of a stored link.
struct PortFileEntry
{
    // The port's node (written for readers' convenience; restoring goes by portId alone).
    QString nodeId;
    // "<node id>_<port type code>_<direction code>".
    QString portId;

    OrderedJson toJson() const;
    static CodingResult<PortFileEntry> fromJson(const OrderedJson &json,
                                                const QStringList &codingPath = {});
};

struct LinkFileEntry
{
    PortFileEntry portFrom;
    PortFileEntry portTo;

    OrderedJson toJson() const;
    static CodingResult<LinkFileEntry> fromJson(const OrderedJson &json,
                                                const QStringList &codingPath = {});
};

// A property's key and its value as the property's coder writes it.
struct PropertyFileEntry
{
    QString key;
    QString value;

    OrderedJson toJson() const;
    static CodingResult<PropertyFileEntry> fromJson(const OrderedJson &json,
                                                    const QStringList &codingPath = {});
};

struct NodeFileEntry
{
    QString nodeId;
    // Stored as the kind's integer code; a code that names no kind fails the decoding.
    NodeType nodeType = NodeType::Undefined;
    QList<PropertyFileEntry> nodeProperties;

    OrderedJson toJson() const;
    static CodingResult<NodeFileEntry> fromJson(const OrderedJson &json,
                                                const QStringList &codingPath = {});
};

struct ProjectFileEntry
{
    // The entry's own version: 2 for entries written now; absent or 1 for entries whose port
    // identifiers carry a fourth part.
    static constexpr qint64 kCurrentVersion = 2;

    QString id;
    // Shared with the project the entry was made from or is restored into.
    std::shared_ptr<OptionHolder> options = std::make_shared<OptionHolder>();
    QList<std::shared_ptr<Configuration>> configurations;
    QList<NodeFileEntry> nodeEntries;
    QList<LinkFileEntry> linkEntries;
    // Left out of the JSON when absent.
    std::optional<qint64> documentVersionCode;

    // An older entry with every link's port identifiers cut back to their first three parts and
    // the version set to 2; any other entry unchanged.
    ProjectFileEntry migrated() const;

    // Fails when a secure value cannot be sealed (no default secret) or an option holder or
    // configuration refuses to encode.
    CodingResult<OrderedJson> toJson() const;
    static CodingResult<ProjectFileEntry> fromJson(const OrderedJson &json,
                                                   const QStringList &codingPath = {});
};

// The stored form of `project`. Before a property's text is taken it is prepared for saving, and
// each configuration row's storeEncrypted is set: secure rows are sealed exactly when
// "project.options.secureValuesStoreEncrypted" is on and "project.options.storeEncrypted" (the
// whole file encrypted) is off. These flags stay set on the live project.
//
// A property whose stored text did not decode when it was restored (makeProject) is written with
// that text again as long as its value is still the kind's default, so a file keeps settings
// this build cannot read until the user changes them. Such a text that holds secure values in
// the clear is written again only when "project.options.storeEncrypted" is on.
//
// Records the project keeps for kinds this build cannot make come last, unchanged. Fails, naming
// the node and the property, when a property gives no stored text (a value it cannot encode,
// such as a secure value it cannot seal): writing an empty text would lose the value.
//
// Runs on the caller's thread (main or a saving thread); touches no widget.
CodingResult<ProjectFileEntry> makeFileEntry(Project &project);

// A new project restored from `entry`, dropping what cannot be restored: nodes of kind Undefined,
// nodes repeating an earlier id, property entries the node lacks, and links whose ports are
// missing or that Link::make refuses. A property text that does not decode leaves the property
// at its default and is kept with it (PropertyProtocol::keepUnreadableText) for makeFileEntry and
// for nodesWithUnreadableSettings. Duplicate links, full ports and cycles are restored as stored.
//
// A node whose kind is not registered with NodeFactory (a kind this build does not have) is kept
// as its stored record, and so is every link touching it (Project::keptRecords), so that saving
// writes them back.
std::shared_ptr<Project> makeProject(const ProjectFileEntry &entry);

// The nodes of `project` with a property whose stored text could not be read, in node order:
// what a document says when it opens.
QList<std::shared_ptr<Node>> nodesWithUnreadableSettings(const Project &project);

// The id of the first kept node record that holds a secure value in the clear (a row or option
// flagged secure inside a store whose storeEncrypted is false); none when there is none. Such a
// record may only be written inside an encrypted file.
std::optional<QString> keptNodeWithPlainSecureValue(const Project::KeptRecords &records);

} // namespace ulvo
