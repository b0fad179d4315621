#pragma once

#include "base/JsonText.h"
#include "records/OptionHolder.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace ulvo {

class Project;

// The option holder inside a kind's stored record, in the holder's own JSON form. Property
// coding goes through nlohmann's to_json/from_json, which report failure by throwing; the
// property coder catches it and the value is simply not written or not read.
inline OrderedJson storedOptionsJson(const std::shared_ptr<OptionHolder> &options)
{
    auto json = options->toJson();
    if (!json)
        throw std::runtime_error(json.error().message().toStdString());
    return *json;
}

inline std::shared_ptr<OptionHolder> storedOptionsFromJson(const OrderedJson &json)
{
    auto options = OptionHolder::fromJson(json);
    if (!options)
        throw std::runtime_error(options.error().message().toStdString());
    return std::move(options).value();
}

// The member `name` of a stored record; throws when it is missing, as required members must be.
inline const OrderedJson &requiredMember(const OrderedJson &json, const char *name)
{
    if (!json.is_object() || !json.contains(name))
        throw std::runtime_error(std::string("missing member ") + name);
    return json.at(name);
}

// Rewrites "{{<old id>." into "{{<new id>." in `text` for every pair, each pair working on the
// result of the one before. A token written with a blank after its braces is left alone.
QString remapNodeReferences(QString text, const QHash<QString, QString> &newIds);

// Applies remapNodeReferences to the UTF-8 text values of `keys` in `options`; keys without a
// value, or whose value is not UTF-8, are skipped. Flags are not touched.
void remapOptionReferences(OptionHolder &options, const QStringList &keys,
                           const QHash<QString, QString> &newIds);

// Secure values of a node are sealed one by one exactly when the project asks for sealed secure
// values and does not encrypt the whole file (where they are protected already).
bool storesSecureValuesEncrypted(const Project &project);

} // namespace ulvo
