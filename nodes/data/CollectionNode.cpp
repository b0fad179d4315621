#include "nodes/data/CollectionNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/Project.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"

#include <QSet>

namespace ulvo {

const QString CollectionPropertyWrapper::overwriteExistingKeysKey =
    QStringLiteral("collection.options.overwriteExistingKeys");
const QString CollectionPropertyWrapper::pairDelimiterKey =
    QStringLiteral("collection.options.pairDelimeter");
const QString CollectionPropertyWrapper::lineDelimiterKey =
    QStringLiteral("collection.options.lineDelimeter");
const QString CollectionProperty::key = QStringLiteral("collectionnode.collection");

std::shared_ptr<OptionHolder> CollectionPropertyWrapper::defaultOptions()
{
    auto options = std::make_shared<OptionHolder>();
    options->setString(QStringLiteral("1"), overwriteExistingKeysKey);
    options->setString(QStringLiteral("="), pairDelimiterKey);
    options->setString(QStringLiteral("&"), lineDelimiterKey);
    return options;
}

void to_json(OrderedJson &json, const CollectionPropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    auto collection = record.collection.toJson();
    if (!collection)
        throw std::runtime_error(collection.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["collection"] = std::move(*collection);
}

void from_json(const OrderedJson &json, CollectionPropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    auto collection = QvCollection::fromJson(json.at("collection"), {QStringLiteral("collection")});
    if (!holder)
        throw std::domain_error(holder.error().message().toStdString());
    if (!collection)
        throw std::domain_error(collection.error().message().toStdString());
    record.options = std::move(*holder);
    record.collection = std::move(*collection);
}

CollectionProperty::CollectionProperty()
    : RunWrittenProperty<CollectionPropertyWrapper>(PropertyKey{key}, CollectionPropertyWrapper())
{}

void CollectionProperty::prepareForSave(Project &project)
{
    const auto projectOptions = project.options();
    const bool sealSecureRows =
        projectOptions->boolValue(QStringLiteral("project.options.secureValuesStoreEncrypted")) &&
        !projectOptions->boolValue(QStringLiteral("project.options.storeEncrypted"));
    for (const QvCollectionElementPtr &row : value().collection.elements)
        row->setStoreEncrypted(sealSecureRows && row->hasFlag(OptionFlag::secure));
}

QvCollection makeOutputCollection(const UlvoCtx::ManifestEntry *context,
                                  const QList<QvCollectionElementPtr> &elements)
{
    QvCollection out;
    // Every key and alias given out so far. Names are only ever added, so a suffix found taken
    // stays taken: each key resumes its search where the last one for it ended.
    QSet<QString> names;
    QHash<QString, qint64> nextSuffix;
    for (const QvCollectionElementPtr &row : elements) {
        if (!row->hasFlag(OptionFlag::enabled))
            continue;
        const QString key = row->key().replace(QLatin1Char('.'), QLatin1Char('-'));
        QString name = key;
        if (names.contains(name)) {
            qint64 suffix = nextSuffix.value(key, 1);
            do {
                name = key + QLatin1Char('-') + QString::number(suffix++);
            } while (names.contains(name));
            nextSuffix.insert(key, suffix);
        }
        QString value = row->value();
        if (context && row->hasFlag(OptionFlag::variable))
            value = ContextVariableProcessor::substitute(value, *context);

        auto element = std::make_shared<QvCollectionElement>(key, value, row->descr());
        element->setFlags(row->flags());
        element->setAttributes(row->attributes());
        names.insert(key);
        if (name != key) {
            element->setKeyAlias(name);
            names.insert(name);
        }
        out.elements.append(std::move(element));
    }
    return out;
}

CollectionNode::CollectionNode(Token token) : Node(token)
{
    m_set = addPort(PortType::Set, {PortMessageType::Collection}, PortDirection::input, 1);
    m_set->setDestructive(true);
    m_append = addPort(PortType::Append, {PortMessageType::Collection}, PortDirection::input, 64);
    m_aux = addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
                    PortDirection::input, 64);
    m_output =
        addPort(PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 64);
    addProperty(std::make_shared<CollectionProperty>());
}

std::shared_ptr<CollectionProperty> CollectionNode::collectionProperty() const
{
    return property<CollectionProperty>(CollectionProperty::key);
}

NodeResult CollectionNode::execute(Project &project, RunDelegate *)
{
    const auto property = collectionProperty();
    CollectionPropertyWrapper settings = property->value();
    bool changed = false;

    const QList<Message> set = project.messageBus().messages(*m_set, project);
    if (!set.isEmpty()) {
        if (const auto incoming =
                std::dynamic_pointer_cast<const CollectionPayload>(set.first().payload)) {
            settings.collection.type = incoming->data().type;
            settings.collection.elements.clear();
            for (const QvCollectionElementPtr &row : incoming->data().elements)
                settings.collection.elements.append(row->clone());
            changed = true;
        }
    }

    QList<QvCollectionElementPtr> &rows = settings.collection.elements;
    // The position of the first stored row of each key, kept up to date as rows come in.
    QHash<QString, qsizetype> firstRowOfKey;
    bool indexed = false;
    for (const Message &message : project.messageBus().messages(*m_append, project)) {
        const auto incoming = std::dynamic_pointer_cast<const CollectionPayload>(message.payload);
        if (!incoming)
            continue;
        if (!indexed) {
            for (qsizetype i = rows.size() - 1; i >= 0; --i)
                firstRowOfKey.insert(rows.at(i)->key(), i);
            indexed = true;
        }
        const bool overwrite =
            settings.options->boolValue(CollectionPropertyWrapper::overwriteExistingKeysKey);
        for (const QvCollectionElementPtr &row : incoming->data().elements) {
            QvCollectionElementPtr copy = row->clone();
            const QString key = copy->key();
            const auto existing = firstRowOfKey.constFind(key);
            if (overwrite && existing != firstRowOfKey.constEnd()) {
                rows[*existing] = std::move(copy);
            } else {
                if (existing == firstRowOfKey.constEnd())
                    firstRowOfKey.insert(key, rows.size());
                rows.append(std::move(copy));
            }
        }
        changed = true;
    }
    if (changed)
        property->storeRunResult(settings);

    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, m_aux);
    Message message;
    message.payload = std::make_shared<CollectionPayload>(makeOutputCollection(&context, rows));
    project.messageBus().post(std::move(message), m_output);
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

void CollectionNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    for (const QvCollectionElementPtr &row : collectionProperty()->value().collection.elements) {
        const QString value = row->value();
        QString remapped = value;
        for (auto it = newIds.cbegin(); it != newIds.cend(); ++it)
            remapped.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                             QStringLiteral("{{") + it.value() + QLatin1Char('.'));
        if (remapped != value)
            row->setValue(remapped);
    }
}

QList<AutoCompleteEntry> CollectionNode::completionEntries(const Link &) const
{
    QList<AutoCompleteEntry> entries;
    const QvCollection output =
        makeOutputCollection(nullptr, collectionProperty()->value().collection.elements);
    for (const QvCollectionElementPtr &row : output.elements) {
        if (row->key().trimmed().isEmpty())
            continue;
        AutoCompleteEntry entry;
        entry.value = id() + QStringLiteral(".Collection.") + row->keyAlias().value_or(row->key());
        const QString description = row->descr();
        entry.description = description.isEmpty() ? QStringLiteral("No description") : description;
        entry.type = AutoCompleteEntryType::ulvoVariable;
        entry.nodeLabel = label();
        entry.pairAction = AutoPairAction::noMove();
        entry.isTemplateValue = true;
        entries.append(entry);
    }
    return entries;
}

} // namespace ulvo
