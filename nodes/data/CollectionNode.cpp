/*
 * Keeps an editable list of key and value rows and publishes a filled copy of it at each run. A
 * run first replaces the stored rows with what arrives at Set, then merges in what arrives at
 * Append, and stores the result before any variable is filled, so the placeholders survive for the
 * next run. The output is built by makeOutputCollection, which also serves completionEntries, so
 * the names offered to the user are the names the output carries. Rows are held by shared pointer,
 * which is why incoming ones are cloned before they are kept.
 */
#include "nodes/data/CollectionNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"
#include "records/DocumentPayload.h"

#include <QSet>

namespace ulvo {

namespace {

// Used both for measuring the templates and for filling them, so the length given to
// BoundedSubstitution covers exactly the rows that get substituted.
bool fillsVariables(const QvCollectionElement &row)
{
    return row.hasFlag(OptionFlag::enabled) && row.hasFlag(OptionFlag::variable);
}

} // namespace

// Options are set and looked up by these exact strings, spelling included; a changed one would
// miss values stored under the present one.
const QString CollectionPropertyWrapper::overwriteExistingKeysKey =
    QStringLiteral("collection.options.overwriteExistingKeys");
const QString CollectionPropertyWrapper::pairDelimiterKey =
    QStringLiteral("collection.options.pairDelimeter");
const QString CollectionPropertyWrapper::lineDelimiterKey =
    QStringLiteral("collection.options.lineDelimeter");
const QString CollectionProperty::key = QStringLiteral("collectionnode.collection");

// With these defaults the text "a=1&b=2" becomes two rows, a with 1 and b with 2.
std::shared_ptr<OptionHolder> CollectionPropertyWrapper::defaultOptions()
{
    auto options = std::make_shared<OptionHolder>();
    options->setString(QStringLiteral("1"), overwriteExistingKeysKey);
    options->setString(QStringLiteral("="), pairDelimiterKey);
    options->setString(QStringLiteral("&"), lineDelimiterKey);
    return options;
}

// A conversion hook has no return value to carry an error, so failed results become exceptions.
// Both parts are converted before `json` is touched, so a failure leaves it as it was.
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

// Both parts are read and checked before either is assigned, so a failure leaves `record`
// unchanged. A missing "options" or "collection" makes at() throw as well.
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

// Sets the mark on every row, true or false, so one left from an earlier save is cleared when the
// options or the row's secure flag have changed. Rows are sealed one by one only when the project
// as a whole is not stored encrypted.
void CollectionProperty::prepareForSave(Project &project)
{
    const auto projectOptions = project.options();
    const bool sealSecureRows =
        projectOptions->boolValue(QStringLiteral("project.options.secureValuesStoreEncrypted")) &&
        !projectOptions->boolValue(QStringLiteral("project.options.storeEncrypted"));
    for (const QvCollectionElementPtr &row : value().collection.elements)
        row->setStoreEncrypted(sealSecureRows && row->hasFlag(OptionFlag::secure));
}

// Builds new elements from the enabled rows and leaves the stored ones untouched. A null `filling`
// copies values with their placeholders and cannot fail; otherwise the first value refused by the
// substitution ends the whole build with its error.
Result<QvCollection, SubstitutionTooLarge>
makeOutputCollection(BoundedSubstitution *filling, const QList<QvCollectionElementPtr> &elements)
{
    QvCollection out;
    // Every key and alias given out so far. Names are only ever added, so a suffix found taken
    // stays taken: each key resumes its search where the last one for it ended.
    QSet<QString> names;
    QHash<QString, qint64> nextSuffix;
    for (const QvCollectionElementPtr &row : elements) {
        if (!row->hasFlag(OptionFlag::enabled))
            continue;
        // Dots separate the parts of a variable's path, as completionEntries writes it, so a key
        // may not contain one. "a.b" and "a-b" therefore become the same key and are told apart by
        // suffix.
        const QString key = row->key().replace(QLatin1Char('.'), QLatin1Char('-'));
        QString name = key;
        if (names.contains(name)) {
            // For the keys a, a-1, a, the third row tries a-1, finds it taken and becomes a-2; the
            // next search for a starts at 3.
            qint64 suffix = nextSuffix.value(key, 1);
            do {
                name = key + QLatin1Char('-') + QString::number(suffix++);
            } while (names.contains(name));
            nextSuffix.insert(key, suffix);
        }
        QString value = row->value();
        if (filling && fillsVariables(*row)) {
            auto filled = filling->substitute(value);
            if (!filled)
                return filled.error();
            value = std::move(filled).value();
        }

        // The element keeps the plain key even when it is a duplicate; the unique name goes into
        // the alias, which is set only when the two differ.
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

// Turns the escapes \0, \t, \n, \r, \" and \' into the characters they mean and copies everything
// else, including an unknown escape or a backslash at the end.
QString unescapeDelimiter(const QString &delimiter)
{
    QString out;
    out.reserve(delimiter.size());
    qsizetype i = 0;
    while (i < delimiter.size()) {
        if (delimiter.at(i) != QLatin1Char('\\')) {
            out.append(delimiter.at(i++));
            continue;
        }
        // Backslashes are counted as a run because its parity decides. One before n gives a line
        // feed; two before n stay as two backslashes and an n; three give two backslashes and a
        // line feed.
        qsizetype run = 0;
        while (i + run < delimiter.size() && delimiter.at(i + run) == QLatin1Char('\\'))
            ++run;
        const qsizetype next = i + run;
        // The last backslash of an odd run escapes what follows; the pairs before it stay.
        static const QString escapes = QStringLiteral("0tnr\"'");
        // Matched to `escapes` by position, so both strings must keep the same order and length.
        // The NUL is added as a QChar because a literal would be harder to read as one character.
        static const QString meanings = QString(QChar(0)) + QStringLiteral("\t\n\r\"'");
        const qsizetype escape =
            run % 2 == 1 && next < delimiter.size() ? escapes.indexOf(delimiter.at(next)) : -1;
        if (escape >= 0) {
            out.append(QString(run - 1, QLatin1Char('\\')));
            out.append(meanings.at(escape));
            i = next + 1;
        } else {
            out.append(QString(run, QLatin1Char('\\')));
            i = next;
        }
    }
    return out;
}

// Only a piece that splits into exactly two parts becomes a row. With = and &, "a=1&b=x=y&c=&d"
// gives a with 1 and c with an empty value; b has three parts and d one, so both are left out.
QvCollection rowsFromText(const QString &text, const QString &pairDelimiter,
                          const QString &lineDelimiter)
{
    QvCollection rows;
    for (const QString &piece : text.split(lineDelimiter)) {
        const QStringList parts = piece.split(pairDelimiter);
        if (parts.size() == 2)
            rows.elements.append(
                std::make_shared<QvCollectionElement>(parts.at(0), parts.at(1), QString()));
    }
    return rows;
}

CollectionNode::CollectionNode(Token token) : Node(token)
{
    // Set and Append change the stored rows; Aux only supplies the context that variables are
    // filled from.
    m_set = addPort(PortType::Set, {PortMessageType::Collection, PortMessageType::Document},
                    PortDirection::input, 1);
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
            // Cloned because the payload's rows belong to the message; sharing them would let
            // later edits of this node's rows reach it.
            for (const QvCollectionElementPtr &row : incoming->data().elements)
                settings.collection.elements.append(row->clone());
            changed = true;
        } else if (const auto document =
                       std::dynamic_pointer_cast<const DocumentPayload>(set.first().payload)) {
            const QString pair =
                settings.options->stringValue(CollectionPropertyWrapper::pairDelimiterKey)
                    .value_or(QString());
            const QString line =
                settings.options->stringValue(CollectionPropertyWrapper::lineDelimiterKey)
                    .value_or(QString());
            // With either delimiter empty the document is ignored and the stored rows stay, since
            // splitting at an empty string would not yield pairs.
            if (!pair.isEmpty() && !line.isEmpty()) {
                settings.collection =
                    rowsFromText(document->data().body, pair, unescapeDelimiter(line));
                changed = true;
            }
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
            // Walks backwards so that the lowest position is inserted last and wins: for the keys
            // a, b, a the index ends with a at 0 and b at 1.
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
            // Overwriting keeps the row's place in the list and replaces only the first row of
            // that key. The index also covers rows just appended, so a later incoming row can
            // replace an earlier one from the same run.
            if (overwrite && existing != firstRowOfKey.constEnd()) {
                rows[*existing] = std::move(copy);
            } else {
                // Must come before the append, while rows.size() is still the position the new row
                // will take. A key already indexed keeps its first position.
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
    qsizetype templateLength = 0;
    for (const QvCollectionElementPtr &row : rows) {
        if (fillsVariables(*row))
            templateLength += row->value().size();
    }
    BoundedSubstitution filling(context, templateLength);
    // The merged rows are already stored by now, so a refusal here stops the output but does not
    // undo the merge.
    auto output = makeOutputCollection(&filling, rows);
    if (!output)
        throw NodeError(shared_from_this(), output.error().reason(QStringLiteral("the collection")),
                        ErrorLevel::Warning);
    Message message;
    message.payload = std::make_shared<CollectionPayload>(std::move(output).value());
    project.messageBus().post(std::move(message), m_output);
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

void CollectionNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    for (const QvCollectionElementPtr &row : collectionProperty()->value().collection.elements) {
        const QString value = row->value();
        QString remapped = value;
        // The braces before the id and the dot after it keep one id from matching the start of
        // another: n1 is found in "{{n1." but not in "{{n10.".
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
    // Taking value() without a check holds because no substitution is passed, and that is the only
    // source of an error.
    const QvCollection output =
        makeOutputCollection(nullptr, collectionProperty()->value().collection.elements).value();
    for (const QvCollectionElementPtr &row : output.elements) {
        if (row->key().trimmed().isEmpty())
            continue;
        AutoCompleteEntry entry;
        // The alias comes first since it is the unique name: the second row with key a is offered
        // as a-1, not as a again.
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
