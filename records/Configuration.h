#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "records/AutoCompleteEntry.h"
#include "records/ManifestEntry.h"
#include "records/QvCollection.h"

#include <QHashFunctions>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// One named set of variables of a project (an environment). Templates reach the variables of
// the selected configuration under "env.". Shared by reference (std::shared_ptr): the editor
// changes fields in place on the main thread while a run builds its context on the runner's
// thread, so fields are guarded and read as copies. Two configurations are the same when their
// ids are equal.
class Configuration
{
public:
    Configuration(const QString &id, const std::optional<QString> &name, bool selected,
                  const QvCollection &variables);
    Configuration(const Configuration &) = delete;
    Configuration &operator=(const Configuration &) = delete;

    QString id() const;
    void setId(const QString &id);
    std::optional<QString> name() const;
    void setName(const std::optional<QString> &name);
    bool selected() const;
    void setSelected(bool selected);
    // A copy sharing the rows.
    QvCollection variables() const;
    void setVariables(const QvCollection &variables);

    // The "env" entry of a variable context: one case-sensitive string leaf per enabled row with
    // a key that is not blank, named by the row's key (not its alias), described by its descr.
    UlvoCtx::ManifestEntry makeVariableContext() const;
    // Completion of the same variables: "env." + key per enabled row with a key that is not
    // blank, described by its descr or "No description".
    std::shared_ptr<ContextAutoCompleteDataSource> makeAutoCompleteDataSource() const;

    // {"id", "name" (left out when absent), "selected", "variables"} in this order.
    CodingResult<OrderedJson> toJson() const;
    static CodingResult<std::shared_ptr<Configuration>>
    fromJson(const OrderedJson &json, const QStringList &codingPath = {});

    bool operator==(const Configuration &other) const { return id() == other.id(); }

private:
    // The rows templates and completion reach: enabled, with a key that is not blank.
    QList<QvCollectionElementPtr> contextVariables() const;

    mutable std::mutex m_mutex;
    QString m_id;
    std::optional<QString> m_name;
    bool m_selected = false;
    QvCollection m_variables;
};

inline size_t qHash(const Configuration &configuration, size_t seed = 0)
{
    return qHash(configuration.id(), seed);
}

} // namespace ulvo
