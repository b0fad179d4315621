/*
 * Keeps one environment's fields behind a mutex and derives from them what templates, completion
 * and storage need. Accessors lock briefly and hand out copies, so a reader keeps a stable value
 * while another thread sets a new one. Both makeVariableContext() and makeAutoCompleteDataSource()
 * take their rows from contextVariables(), which keeps the offered names in line with those that
 * resolve. toJson() and fromJson() mirror each other and report failures with the path of the
 * member concerned.
 */
#include "records/Configuration.h"

namespace ulvo {

// Needs no lock, as no other thread can hold the object yet.
Configuration::Configuration(const QString &id, const std::optional<QString> &name, bool selected,
                             const QvCollection &variables)
    : m_id(id), m_name(name), m_selected(selected), m_variables(variables)
{}

QString Configuration::id() const
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

void Configuration::setId(const QString &id)
{
    std::lock_guard lock(m_mutex);
    m_id = id;
}

std::optional<QString> Configuration::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Configuration::setName(const std::optional<QString> &name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

bool Configuration::selected() const
{
    std::lock_guard lock(m_mutex);
    return m_selected;
}

void Configuration::setSelected(bool selected)
{
    std::lock_guard lock(m_mutex);
    m_selected = selected;
}

QvCollection Configuration::variables() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the guard is released. The mutex covers the list of rows, not the
    // fields inside each shared row.
    return m_variables;
}

void Configuration::setVariables(const QvCollection &variables)
{
    std::lock_guard lock(m_mutex);
    m_variables = variables;
}

QList<QvCollectionElementPtr> Configuration::contextVariables() const
{
    QList<QvCollectionElementPtr> rows;
    // Works on a copy that lives as long as the loop, with the lock already released. Do not call
    // this while holding m_mutex: variables() locks it again, and std::mutex is not recursive.
    for (const auto &element : variables().elements) {
        // Trimming serves only the blank test; a key with outer blanks keeps them in its name.
        if (!element->key().trimmed().isEmpty() && element->hasFlag(OptionFlag::enabled))
            rows.append(element);
    }
    return rows;
}

UlvoCtx::ManifestEntry Configuration::makeVariableContext() const
{
    UlvoCtx::ManifestEntry env;
    env.type = UlvoCtx::LeafType::object;
    env.key = QStringLiteral("env");
    env.caseSensitive = true;
    // Rows with the same key each become a leaf, and ContextVariableProcessor::lookup() takes the
    // first, so the earlier row wins.
    for (const auto &element : contextVariables())
        env.children.push_back(
            UlvoCtx::ManifestEntry::stringLeaf(element->value(), element->key(), element->descr()));
    return env;
}

std::shared_ptr<ContextAutoCompleteDataSource> Configuration::makeAutoCompleteDataSource() const
{
    auto source = std::make_shared<ContextAutoCompleteDataSource>();
    for (const auto &element : contextVariables()) {
        AutoCompleteEntry entry;
        // A key "host" is offered as "env.host", the path that lookup() follows from the "env"
        // entry to its leaf.
        entry.value = QStringLiteral("env.") + element->key();
        const QString description = element->descr();
        entry.description = description.isEmpty() ? QStringLiteral("No description") : description;
        entry.type = AutoCompleteEntryType::ulvoEnvironment;
        entry.pairAction = AutoPairAction::noMove();
        entry.isTemplateValue = true;
        source->entries().append(entry);
    }
    return source;
}

CodingResult<OrderedJson> Configuration::toJson() const
{
    QString id;
    std::optional<QString> name;
    bool selected = false;
    QvCollection variables;
    {
        // All four fields are copied under one lock; calling the accessors in turn would let a
        // setter run between them and mix old and new state. The conversion then runs without
        // blocking other threads.
        std::lock_guard lock(m_mutex);
        id = m_id;
        name = m_name;
        selected = m_selected;
        variables = m_variables;
    }
    auto variablesJson = variables.toJson();
    if (!variablesJson) {
        CodingError error = variablesJson.error();
        // The inner error knows only its place within the collection, so the member name goes in
        // front.
        error.codingPath.prepend(QStringLiteral("variables"));
        return error;
    }
    OrderedJson json = OrderedJson::object();
    json["id"] = toStdString(id);
    if (name)
        json["name"] = toStdString(*name);
    json["selected"] = selected;
    json["variables"] = std::move(variablesJson).value();
    return json;
}

CodingResult<std::shared_ptr<Configuration>> Configuration::fromJson(const OrderedJson &json,
                                                                     const QStringList &codingPath)
{
    auto id = JsonMember::string(json, "id", codingPath);
    if (!id)
        return id.error();
    auto name = JsonMember::optionalString(json, "name", codingPath);
    // Tests for a failed read, not for a missing name: an absent name is a success that holds
    // nothing.
    if (!name)
        return name.error();
    auto selected = JsonMember::boolean(json, "selected", codingPath);
    if (!selected)
        return selected.error();
    auto variablesMember = JsonMember::require(json, "variables", codingPath);
    if (!variablesMember)
        return variablesMember.error();
    auto variables = QvCollection::fromJson(**variablesMember,
                                            codingPath + QStringList{QStringLiteral("variables")});
    if (!variables)
        return variables.error();
    return std::make_shared<Configuration>(*id, *name, *selected, std::move(variables).value());
}

} // namespace ulvo
