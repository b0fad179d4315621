/*
 * Gives payload tests short ways to change settings, write and read files, and get recognisable
 * text attributes. A SettingsOverride works by scope, so it must be a named variable that lives as
 * long as the code under test.
 */
#pragma once

#include "records/GlobalSettings.h"
#include "records/Payload.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace ulvo::test {

// Sets application settings for one test and puts the previous values back afterwards.
class SettingsOverride
{
public:
    SettingsOverride(std::initializer_list<std::pair<QString, QString>> values)
    {
        const auto &options = GlobalSettings::shared().options();
        for (const auto &[key, value] : values) {
            // The old value has to be read before the new one is set, or there would be nothing to
            // put back.
            m_previous.append({key, options->stringValue(key)});
            options->setString(value, key);
        }
    }
    ~SettingsOverride()
    {
        const auto &options = GlobalSettings::shared().options();
        for (const auto &[key, value] : m_previous)
            options->setString(value.value_or(QString()), key);
    }

private:
    QList<std::pair<QString, std::optional<QString>>> m_previous;
};

inline QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with expected content fails
    // normally.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline TextAttributes italicAttributes()
{
    TextAttributes attributes;
    attributes.character.setFontItalic(true);
    attributes.character.setFontPointSize(13);
    return attributes;
}

} // namespace ulvo::test
