/*
 * Rewrites node ids inside stored option text and decides from the project's options whether
 * secure values are sealed one by one.
 */
#include "nodes/request/StoredOptions.h"

#include "graph/Project.h"

namespace ulvo {

QString remapNodeReferences(QString text, const QHash<QString, QString> &newIds)
{
    for (auto it = newIds.constBegin(); it != newIds.constEnd(); ++it) {
        // The braces and the dot are part of the match, so an id never matches a longer one: with
        // a1 to b2, {{a1.x becomes {{b2.x and {{a10.x stays.
        text.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                     QStringLiteral("{{") + it.value() + QLatin1Char('.'));
    }
    return text;
}

void remapOptionReferences(OptionHolder &options, const QStringList &keys,
                           const QHash<QString, QString> &newIds)
{
    for (const QString &key : keys) {
        const std::optional<QString> text = options.stringValue(key);
        if (!text)
            continue;
        options.setString(remapNodeReferences(*text, newIds), key);
    }
}

bool storesSecureValuesEncrypted(const Project &project)
{
    const auto options = project.options();
    return options->boolValue(QStringLiteral("project.options.secureValuesStoreEncrypted")) &&
           !options->boolValue(QStringLiteral("project.options.storeEncrypted"));
}

} // namespace ulvo
