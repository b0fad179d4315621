/*
 * Converts a live Project to a plain ProjectFileEntry and on to JSON, and back again. Saving runs
 * makeFileEntry() and then toJson(); loading runs fromJson() and then makeProject(). Decoding
 * stops at the first malformed member with the path to it, whereas makeProject() passes over what
 * it cannot place and still returns a project. Nodes that the factory cannot make and property
 * texts that do not decode are carried along in the project, so that a later save can write them
 * back. An entry shares its options and configurations with the project instead of copying them,
 * so toJson() encodes the state they have when it is called.
 */
#include "documents/ProjectFileEntry.h"

#include "base/WindowText.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "records/SecureValueCipher.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ulvo {

namespace {

// This and the next option are read together: a file encrypted whole needs no separately sealed
// rows, so makeFileEntry() seals them only when this one is off.
const QString kStoreEncryptedOption = QStringLiteral("project.options.storeEncrypted");
const QString kSecureValuesOption = QStringLiteral("project.options.secureValuesStoreEncrypted");

// Returns a new path and leaves the caller's alone, since the same path is extended again for
// sibling members.
QStringList at(const QStringList &path, const QString &member)
{
    return path + QStringList{member};
}

QString index(qsizetype i)
{
    return QStringLiteral("[%1]").arg(i);
}

// A field as the inspector names it: option keys ("runner.options.clientCertificatePassphrase")
// end in their name in camel case; any other key is a name the user gave (a collection row).
QString fieldInUserWords(const QString &field)
{
    // Without a dot the key is the user's own wording, so it is quoted unchanged and not split
    // into words.
    if (!field.contains(QLatin1Char('.')))
        return QStringLiteral("value “%1”").arg(field);
    const QString name = field.section(QLatin1Char('.'), -1);
    QString words;
    for (const QChar c : name) {
        // Turns "clientCertificatePassphrase" into "client certificate passphrase". The test for
        // empty words keeps a name that begins with a capital from getting a leading space.
        if (c.isUpper() && !words.isEmpty())
            words += QLatin1Char(' ');
        words += c.toLower();
    }
    return words;
}

// `failedSeal` is the field whose encryption failed. When it is empty the cause lies elsewhere,
// and the message leaves the keychain out.
QString unstorableValueMessage(const Node &node, const QString &failedSeal)
{
    if (failedSeal.isEmpty())
        return QStringLiteral("A value of the node “%1” could not be stored.")
            .arg(node.defaultLabel());
    return QStringLiteral("The %1 of the node “%2” could not be encrypted. Secure values are "
                          "encrypted with a secret that the desktop's keychain keeps, and the "
                          "keychain is not available: start or unlock it, or clear the value.")
        .arg(fieldInUserWords(failedSeal), node.defaultLabel());
}

// How the user knows a node that could not be made: its label as stored, else its id.
QString storedNodeName(const QString &nodeId, const QList<PropertyFileEntry> &properties)
{
    for (const PropertyFileEntry &property : properties) {
        if (property.key != Node::labelKey)
            continue;
        // Property values are themselves JSON texts, so a label is stored with its quotes and has
        // to be parsed before it can be shown.
        const std::optional<OrderedJson> label = parseJson(property.value.toUtf8());
        if (label && label->is_string()) {
            const QString text = toQString(label->get<std::string>());
            // A blank label would leave the message without a name, so the search goes on and ends
            // at the id.
            if (!text.trimmed().isEmpty())
                return boundedWindowText(text);
        }
    }
    return boundedWindowText(nodeId);
}

// Decodes every element of the array member `name` with `decode`.
template <typename T, typename Decode>
CodingResult<QList<T>> decodeArray(const OrderedJson &json, const char *name,
                                   const QStringList &path, Decode decode)
{
    auto member = JsonMember::require(json, name, path);
    if (!member)
        return member.error();
    // Each element adds its index to this path, so an error in the third node is reported under
    // nodeEntries, [2].
    const QStringList memberPath = at(path, QString::fromLatin1(name));
    if (!(*member)->is_array())
        return JsonMember::typeMismatch(QStringLiteral("an array"), memberPath);
    QList<T> result;
    result.reserve(qsizetype((*member)->size()));
    qsizetype i = 0;
    for (const auto &element : **member) {
        auto decoded = decode(element, at(memberPath, index(i++)));
        // One bad element fails the whole array; a partial list is not returned.
        if (!decoded)
            return decoded.error();
        result.append(std::move(decoded).value());
    }
    return result;
}

// "abc123_11_0" -> "abc123": the port's type and direction codes are the last two parts.
QString nodeIdOfPortId(const QString &portId)
{
    // Cuts from the right because a node id may contain underscores itself: "a_b_11_0" becomes
    // "a_b_11" and then "a_b".
    QStringView view(portId);
    for (int part = 0; part < 2; ++part) {
        const qsizetype cut = view.lastIndexOf(QLatin1Char('_'));
        // An id with fewer than two underscores is no port id and gives an empty string.
        if (cut < 0)
            return {};
        view = view.first(cut);
    }
    return view.toString();
}

// Entries without a version, or of version 1, name ports with a fourth part.
bool hasOlderPortIds(const std::optional<qint64> &documentVersionCode)
{
    return !documentVersionCode || *documentVersionCode == 1;
}

// Drops the fourth part: "abc123_11_0_2" becomes "abc123_11_0". It must run only once per id,
// since a second pass would cut into the direction code. An id without an underscore becomes
// empty.
QString shortenedPortId(const QString &portId)
{
    const qsizetype cut = portId.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? QString() : portId.first(cut);
}

bool isSecureFlag(const OrderedJson &flag)
{
    // The type is tested first because get() throws on a string. Only the integer 1 counts; true
    // and 1.0 do not.
    return flag.is_number_integer() && flag.get<qint64>() == 1;
}

// Option holders ({"holder", "flags": {key: [..]}, "storeEncrypted"}) and collection rows
// ({"flags": [..], "storeEncrypted", ...}) write secure values in the clear when their
// storeEncrypted is false.
bool holdsPlainSecureValue(const OrderedJson &json)
{
    if (json.is_array()) {
        for (const auto &element : json) {
            if (holdsPlainSecureValue(element))
                return true;
        }
        return false;
    }
    if (!json.is_object())
        return false;
    const auto storeEncrypted = json.find("storeEncrypted");
    const auto flags = json.find("flags");
    // The member must be present, boolean and false; a missing or otherwise typed storeEncrypted
    // does not count as plain storage. With it, both {"flags": [1]} and {"flags": {"password":
    // [1]}} give true.
    if (storeEncrypted != json.end() && storeEncrypted->is_boolean() &&
        !storeEncrypted->get<bool>() && flags != json.end()) {
        if (flags->is_array() && std::any_of(flags->begin(), flags->end(), isSecureFlag))
            return true;
        if (flags->is_object()) {
            for (const auto &keyFlags : *flags) {
                if (keyFlags.is_array() &&
                    std::any_of(keyFlags.begin(), keyFlags.end(), isSecureFlag))
                    return true;
            }
        }
    }
    // Goes on into the members even when this object matches neither form, since holders and rows
    // can lie at any depth.
    for (const auto &member : json) {
        if (holdsPlainSecureValue(member))
            return true;
    }
    return false;
}

// The text to store for `property` of `node`, whose own text is `text`: what the file held, when
// the property could not read that and still holds the kind's default, as a node just made holds
// it for this project. A value changed since, even in place inside a shared holder, encodes
// differently, and the text it encodes to is stored. Secure values left in the clear inside what
// could not be read are stored again only inside a file encrypted whole: nothing tells where
// they sit, so they are never let out of one.
QString storedText(const Node &node, PropertyProtocol &property, Project &project, QString text)
{
    std::optional<QString> unreadable = property.unreadableText();
    if (!unreadable)
        return text;
    // A new node of the same kind supplies the default text to compare with. If none can be made,
    // an edit cannot be ruled out and the current text is stored.
    const std::shared_ptr<Node> fresh = NodeFactory::makeNode(node.nodeType());
    if (!fresh)
        return text;
    for (const auto &standIn : fresh->properties()) {
        if (standIn->key() != property.key())
            continue;
        // The same preparation as makeFileEntry() gave the real property; without it, a difference
        // that comes from the project's settings would look like an edit by the user.
        standIn->prepareForSave(project);
        // Different text means that the value was changed after loading, and the change wins over
        // the unreadable original.
        if (standIn->encodedValue() != text)
            return text;
        const std::optional<OrderedJson> json = parseJson(unreadable->toUtf8());
        const std::shared_ptr<OptionHolder> options = project.options();
        // A project without options counts as not encrypted whole, so the plain value is held back
        // and the default text is stored.
        if (json && holdsPlainSecureValue(*json) &&
            !(options && options->boolValue(kStoreEncryptedOption)))
            return text;
        return *std::move(unreadable);
    }
    // Reached when the new node has no property with this key, which leaves no default to compare
    // with.
    return text;
}

} // namespace

// OrderedJson keeps members in the order of insertion, so the order of these assignments is the
// order in the file.
OrderedJson PortFileEntry::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["nodeId"] = toStdString(nodeId);
    json["portId"] = toStdString(portId);
    return json;
}

CodingResult<PortFileEntry> PortFileEntry::fromJson(const OrderedJson &json,
                                                    const QStringList &codingPath)
{
    auto nodeId = JsonMember::string(json, "nodeId", codingPath);
    if (!nodeId)
        return nodeId.error();
    auto portId = JsonMember::string(json, "portId", codingPath);
    if (!portId)
        return portId.error();
    return PortFileEntry{*nodeId, *portId};
}

OrderedJson LinkFileEntry::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["portFrom"] = portFrom.toJson();
    json["portTo"] = portTo.toJson();
    return json;
}

CodingResult<LinkFileEntry> LinkFileEntry::fromJson(const OrderedJson &json,
                                                    const QStringList &codingPath)
{
    auto fromMember = JsonMember::require(json, "portFrom", codingPath);
    if (!fromMember)
        return fromMember.error();
    // The member's name joins the path before descending, which lets an error tell the two ends of
    // the link apart.
    auto from = PortFileEntry::fromJson(**fromMember, at(codingPath, QStringLiteral("portFrom")));
    if (!from)
        return from.error();
    auto toMember = JsonMember::require(json, "portTo", codingPath);
    if (!toMember)
        return toMember.error();
    auto to = PortFileEntry::fromJson(**toMember, at(codingPath, QStringLiteral("portTo")));
    if (!to)
        return to.error();
    return LinkFileEntry{*from, *to};
}

OrderedJson PropertyFileEntry::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["key"] = toStdString(key);
    // The value is JSON text held in a JSON string, so its quotes are escaped in the file: a label
    // Fetch is written as "\"Fetch\"".
    json["value"] = toStdString(value);
    return json;
}

CodingResult<PropertyFileEntry> PropertyFileEntry::fromJson(const OrderedJson &json,
                                                            const QStringList &codingPath)
{
    auto key = JsonMember::string(json, "key", codingPath);
    if (!key)
        return key.error();
    auto value = JsonMember::string(json, "value", codingPath);
    if (!value)
        return value.error();
    return PropertyFileEntry{*key, *value};
}

OrderedJson NodeFileEntry::toJson() const
{
    OrderedJson properties = OrderedJson::array();
    for (const PropertyFileEntry &property : nodeProperties)
        properties.push_back(property.toJson());
    OrderedJson json = OrderedJson::object();
    json["nodeId"] = toStdString(nodeId);
    json["nodeType"] = rawValue(nodeType);
    json["nodeProperties"] = std::move(properties);
    return json;
}

CodingResult<NodeFileEntry> NodeFileEntry::fromJson(const OrderedJson &json,
                                                    const QStringList &codingPath)
{
    auto nodeId = JsonMember::string(json, "nodeId", codingPath);
    if (!nodeId)
        return nodeId.error();
    auto code = JsonMember::integer(json, "nodeType", codingPath);
    if (!code)
        return code.error();
    // Decoded before the kind is judged, because the message for an unknown kind names the node by
    // the label found among its properties.
    auto properties = decodeArray<PropertyFileEntry>(json, "nodeProperties", codingPath,
                                                     &PropertyFileEntry::fromJson);
    if (!properties)
        return properties.error();
    // The range is checked before narrowing to int: 4294967297 would otherwise typically wrap to 1
    // and pass for another kind.
    const std::optional<NodeType> type =
        (*code >= 0 && *code <= 1000) ? nodeTypeFromRawValue(int(*code)) : std::nullopt;
    // An unknown code fails the whole decoding. This differs from a known kind that the factory
    // cannot make, which makeProject() keeps as a record.
    if (!type)
        return CodingError{
            CodingError::Kind::dataCorrupted,
            QStringLiteral("The node “%1” is of a kind that this version of Ulvo does not know "
                           "(%2).")
                .arg(storedNodeName(*nodeId, *properties), QString::number(*code)),
            at(codingPath, QStringLiteral("nodeType"))};
    return NodeFileEntry{*nodeId, *type, std::move(properties).value()};
}

// Returns a copy in which the links use three-part port ids; nodes and settings stay as they are.
// makeProject() shortens the ids itself, so it accepts an entry with or without this step.
ProjectFileEntry ProjectFileEntry::migrated() const
{
    if (!hasOlderPortIds(documentVersionCode))
        return *this;
    ProjectFileEntry entry = *this;
    for (LinkFileEntry &link : entry.linkEntries) {
        link.portFrom.portId = shortenedPortId(link.portFrom.portId);
        link.portTo.portId = shortenedPortId(link.portTo.portId);
    }
    // Marks the ids as shortened. With the old version still in place, another call or
    // makeProject() would turn "abc123_11_0" into "abc123_11", and the link would lose its ports.
    entry.documentVersionCode = kCurrentVersion;
    return entry;
}

CodingResult<OrderedJson> ProjectFileEntry::toJson() const
{
    // Writes a default holder when the entry has none, because fromJson() requires the member
    // "options".
    auto optionsJson = options ? options->toJson() : OptionHolder().toJson();
    if (!optionsJson) {
        CodingError error = optionsJson.error();
        // The holder reports paths relative to itself, so its place in the document is put in
        // front here; the configurations below do the same with their index.
        error.codingPath.prepend(QStringLiteral("options"));
        return error;
    }
    OrderedJson configurationsJson = OrderedJson::array();
    for (qsizetype i = 0; i < configurations.size(); ++i) {
        auto configuration = configurations.at(i)->toJson();
        if (!configuration) {
            CodingError error = configuration.error();
            error.codingPath =
                QStringList{QStringLiteral("configurations"), index(i)} + error.codingPath;
            return error;
        }
        configurationsJson.push_back(std::move(configuration).value());
    }
    OrderedJson nodesJson = OrderedJson::array();
    for (const NodeFileEntry &node : nodeEntries)
        nodesJson.push_back(node.toJson());
    OrderedJson linksJson = OrderedJson::array();
    for (const LinkFileEntry &link : linkEntries)
        linksJson.push_back(link.toJson());

    OrderedJson json = OrderedJson::object();
    json["id"] = toStdString(id);
    json["options"] = std::move(optionsJson).value();
    json["configurations"] = std::move(configurationsJson);
    json["nodeEntries"] = std::move(nodesJson);
    json["linkEntries"] = std::move(linksJson);
    // Left out when unset, so an entry read without a version is written without one and its port
    // ids are still recognised as the older form.
    if (documentVersionCode)
        json["documentVersionCode"] = *documentVersionCode;
    return json;
}

CodingResult<ProjectFileEntry> ProjectFileEntry::fromJson(const OrderedJson &json,
                                                          const QStringList &codingPath)
{
    ProjectFileEntry entry;
    auto id = JsonMember::string(json, "id", codingPath);
    if (!id)
        return id.error();
    entry.id = *id;

    auto optionsMember = JsonMember::require(json, "options", codingPath);
    if (!optionsMember)
        return optionsMember.error();
    auto options =
        OptionHolder::fromJson(**optionsMember, at(codingPath, QStringLiteral("options")));
    if (!options)
        return options.error();
    entry.options = std::move(options).value();

    auto configurations = decodeArray<std::shared_ptr<Configuration>>(
        json, "configurations", codingPath, &Configuration::fromJson);
    if (!configurations)
        return configurations.error();
    entry.configurations = std::move(configurations).value();

    auto nodes =
        decodeArray<NodeFileEntry>(json, "nodeEntries", codingPath, &NodeFileEntry::fromJson);
    if (!nodes)
        return nodes.error();
    entry.nodeEntries = std::move(nodes).value();

    auto links =
        decodeArray<LinkFileEntry>(json, "linkEntries", codingPath, &LinkFileEntry::fromJson);
    if (!links)
        return links.error();
    entry.linkEntries = std::move(links).value();

    // Missing and null both leave the version unset, which hasOlderPortIds() takes as old; a value
    // of another type is an error. contains() has to come first, as operator[] on a const object
    // requires the key to exist.
    if (json.contains("documentVersionCode") && !json["documentVersionCode"].is_null()) {
        auto version = JsonMember::integer(json, "documentVersionCode", codingPath);
        if (!version)
            return version.error();
        entry.documentVersionCode = *version;
    }
    return entry;
}

// Works on the live project: properties are prepared for saving and the configurations' rows get
// their encryption flag. The first value that cannot be encoded ends the save with an error and no
// entry.
CodingResult<ProjectFileEntry> makeFileEntry(Project &project)
{
    ProjectFileEntry entry;
    entry.id = project.id();
    entry.options = project.options();
    entry.documentVersionCode = ProjectFileEntry::kCurrentVersion;

    const QList<std::shared_ptr<Node>> nodes = project.nodes();
    entry.nodeEntries.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const Node &node = *nodes.at(i);
        NodeFileEntry nodeEntry{node.id(), node.nodeType(), {}};
        for (const auto &property : node.properties()) {
            property->prepareForSave(project);
            // Cleared for each property, so that a failure read below belongs to this one and not
            // to a property encoded earlier.
            SecureValueCipher::clearSealFailure();
            std::optional<QString> text = property->encodedValue();
            if (!text)
                return CodingError{
                    CodingError::Kind::invalidValue,
                    unstorableValueMessage(node, SecureValueCipher::lastSealFailure()),
                    {QStringLiteral("nodeEntries"), index(i), property->key()}};
            // The encoded text is not always what gets stored: storedText() may put back the
            // original that could not be read.
            nodeEntry.nodeProperties.append(
                {property->key(), storedText(node, *property, project, std::move(*text))});
        }
        entry.nodeEntries.append(std::move(nodeEntry));
    }

    for (const auto &link : project.links()) {
        const auto end = [](const Port &port) {
            const std::shared_ptr<Node> node = port.node();
            // A port whose node is gone gives an empty node id. makeProject() finds the ends of a
            // link by port id alone.
            return PortFileEntry{node ? node->id() : QString(), port.id()};
        };
        entry.linkEntries.append({end(*link->from()), end(*link->to())});
    }

    entry.configurations = project.configurations();
    for (const auto &configuration : entry.configurations) {
        const std::shared_ptr<OptionHolder> options = project.options();
        // With value encryption on and whole-file encryption off this is true; with both on it is
        // false, as the file around the rows is encrypted anyway.
        const bool sealSecureRows = options && options->boolValue(kSecureValuesOption) &&
                                    !options->boolValue(kStoreEncryptedOption);
        // Sets the flag either way, so rows sealed under an earlier setting are not left that way.
        // The rows are shared with the entry, so this has to happen before toJson() encodes them.
        for (const auto &row : configuration->variables().elements)
            row->setStoreEncrypted(sealSecureRows && row->hasFlag(OptionFlag::secure));
    }

    // Records that makeProject() could not turn into nodes or links follow the live ones. They
    // pass through fromJson() to become entries again, and one that fails to decode ends the save.
    const Project::KeptRecords kept = project.keptRecords();
    for (qsizetype i = 0; i < kept.nodeEntries.size(); ++i) {
        auto node = NodeFileEntry::fromJson(kept.nodeEntries.at(i),
                                            {QStringLiteral("keptNodeEntries"), index(i)});
        if (!node)
            return node.error();
        entry.nodeEntries.append(std::move(node).value());
    }
    for (qsizetype i = 0; i < kept.linkEntries.size(); ++i) {
        auto link = LinkFileEntry::fromJson(kept.linkEntries.at(i),
                                            {QStringLiteral("keptLinkEntries"), index(i)});
        if (!link)
            return link.error();
        entry.linkEntries.append(std::move(link).value());
    }
    return entry;
}

// Does not report what it leaves out: duplicate nodes, nodes of the kind Undefined, and links that
// cannot be joined and touch no kept node.
std::shared_ptr<Project> makeProject(const ProjectFileEntry &entry)
{
    auto project = std::make_shared<Project>();
    project->setId(entry.id);
    project->setConfigurations(entry.configurations);
    if (entry.options)
        project->setOptions(entry.options);

    QList<std::shared_ptr<Node>> nodes;
    QSet<QString> ids;
    QSet<QString> keptIds;
    Project::KeptRecords kept;
    for (const NodeFileEntry &nodeEntry : entry.nodeEntries) {
        // The first node with an id wins; a later one would give rise to the same port ids.
        if (nodeEntry.nodeType == NodeType::Undefined || ids.contains(nodeEntry.nodeId))
            continue;
        std::shared_ptr<Node> node = NodeFactory::makeNode(nodeEntry.nodeType);
        // Recorded before the node is known to exist, so a later duplicate of a kept node is
        // passed over too.
        ids.insert(nodeEntry.nodeId);
        if (!node) {
            keptIds.insert(nodeEntry.nodeId);
            // The kind is known but cannot be made here, so the whole record is kept for the next
            // save to write back.
            kept.nodeEntries.append(nodeEntry.toJson());
            continue;
        }
        node->setId(nodeEntry.nodeId);
        // Led by the node's own properties: one without a stored entry keeps its default, and
        // stored keys that the node does not have are passed over.
        for (const auto &property : node->properties()) {
            for (const PropertyFileEntry &stored : nodeEntry.nodeProperties) {
                if (stored.key == property->key()) {
                    // Text that does not decode stays with the property, where storedText() finds
                    // it when the project is saved.
                    if (!property->setEncodedValue(stored.value))
                        property->keepUnreadableText(stored.value);
                    // Only the first stored entry for a key counts, even when its text could not
                    // be read.
                    break;
                }
            }
        }
        nodes.append(std::move(node));
    }

    // The first port of each identifier, as a search through all ports in node order would find.
    QHash<QString, std::shared_ptr<Port>> ports;
    // Has to follow the loop that sets the node ids, since a port's id begins with that of its
    // node.
    for (const auto &node : nodes) {
        for (const auto &port : node->ports()) {
            const QString id = port->id();
            // QHash::insert() replaces an existing value, so without this test the last port would
            // win.
            if (!ports.contains(id))
                ports.insert(id, port);
        }
    }

    QList<std::shared_ptr<Link>> links;
    // The links of migrated(), without copying the rest of the entry.
    const bool olderPortIds = hasOlderPortIds(entry.documentVersionCode);
    // Taken by value because the ids are shortened in place while the entry is const.
    for (LinkFileEntry linkEntry : entry.linkEntries) {
        if (olderPortIds) {
            linkEntry.portFrom.portId = shortenedPortId(linkEntry.portFrom.portId);
            linkEntry.portTo.portId = shortenedPortId(linkEntry.portTo.portId);
        }
        const auto from = ports.constFind(linkEntry.portFrom.portId);
        const auto to = ports.constFind(linkEntry.portTo.portId);
        if (from == ports.cend() || to == ports.cend()) {
            // A link with a missing end is kept only if it touches a kept node: "abc123_11_0"
            // counts when abc123 is in keptIds. Its ids are already in the short form, which fits
            // the current version that makeFileEntry() writes.
            if (keptIds.contains(nodeIdOfPortId(linkEntry.portFrom.portId)) ||
                keptIds.contains(nodeIdOfPortId(linkEntry.portTo.portId)))
                kept.linkEntries.append(linkEntry.toJson());
            continue;
        }
        // Link::make() can refuse a pair of ports even though both exist; such a link is left out.
        if (auto link = Link::make(*from, *to))
            links.append(std::move(link).value());
    }

    project->setNodes(nodes);
    project->setLinks(links);
    project->setKeptRecords(std::move(kept));
    return project;
}

QList<std::shared_ptr<Node>> nodesWithUnreadableSettings(const Project &project)
{
    QList<std::shared_ptr<Node>> unreadable;
    for (const auto &node : project.nodes()) {
        // Held in a local so that begin() and end() come from the same list. A node is added once,
        // however many of its properties are unreadable.
        const auto properties = node->properties();
        if (std::any_of(properties.begin(), properties.end(),
                        [](const auto &property) { return property->unreadableText(); }))
            unreadable.append(node);
    }
    return unreadable;
}

// Gives the id of the first kept node that holds a secure value in the clear, or nullopt when none
// does. It reads the raw records, as there are no live nodes behind them, and passes over members
// that do not have the expected type.
std::optional<QString> keptNodeWithPlainSecureValue(const Project::KeptRecords &records)
{
    for (const OrderedJson &node : records.nodeEntries) {
        const auto properties = node.find("nodeProperties");
        if (properties == node.end() || !properties->is_array())
            continue;
        for (const auto &property : *properties) {
            const auto value = property.find("value");
            if (value == property.end() || !value->is_string())
                continue;
            // The value has to be parsed again: searching the node's record directly would meet
            // only a string here and never see the holder inside it.
            const auto parsed = parseJson(QByteArray::fromStdString(value->get<std::string>()));
            if (parsed && holdsPlainSecureValue(*parsed))
                return toQString(node.value("nodeId", std::string()));
        }
    }
    return std::nullopt;
}

} // namespace ulvo
