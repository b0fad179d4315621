#pragma once

#include "documents/UlvoDocumentFormat.h"
#include "graph/Project.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <utility>

namespace ulvo::test {

// The environment of the real program started by a test: its own home, data, config, cache and
// runtime folders under `scratch`, so it shares no settings, recovery state or instance socket
// with the user or another test; offscreen. Nothing when a folder cannot be made.
inline std::optional<QProcessEnvironment> privateProgramEnvironment(const QTemporaryDir &scratch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &[variable, folder] : folders) {
        if (!QDir(scratch.path()).mkdir(QLatin1String(folder)))
            return std::nullopt;
        environment.insert(QLatin1String(variable), scratch.filePath(QLatin1String(folder)));
    }
    if (::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("runtime"))).constData(), 0700) !=
        0)
        return std::nullopt;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// A plain project file whose title says which one it is.
inline QByteArray projectFileBytes(const QString &title)
{
    Project project;
    project.options()->setValue(title.toUtf8(), QStringLiteral("project.options.title"));
    auto container = UlvoDocumentFormat::makeContainer(project, false);
    EXPECT_TRUE(container);
    if (!container)
        return {};
    auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    EXPECT_TRUE(bytes);
    return bytes ? bytes.value() : QByteArray();
}

} // namespace ulvo::test
