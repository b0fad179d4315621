/*
 * Finds the folders shipped beside the program by going from the executable's directory, and turns
 * an example link into a file there. The folder getters only build paths and do not check that
 * anything exists. Opening a link is stricter: the id is taken from the URL, made into a path, and
 * then checked on disk.
 */
#include "app/AppResources.h"

#include "platform/markdown/LinkPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace ulvo {

void AppResources::registerCompiledResources()
{
    static std::once_flag registered;
    std::call_once(registered, initAppResources);
}

QString AppResources::resourceFolder()
{
    // Needs a live QCoreApplication. The ".." stays in the result: a program in /opt/ulvo/bin
    // gives /opt/ulvo/bin/../share/ulvo.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/ulvo"));
}

QString AppResources::docFolder()
{
    return QDir(resourceFolder()).filePath(QStringLiteral("doc"));
}

QString AppResources::examplesFolder()
{
    return QDir(resourceFolder()).filePath(QStringLiteral("examples"));
}

QString AppResources::snippetsFolder()
{
    return QDir(resourceFolder()).filePath(QStringLiteral("snippets"));
}

QString AppResources::exampleProjectPath(const QString &name, const QString &examplesFolder)
{
    return QDir(examplesFolder).filePath(name + QStringLiteral(".ulvo"));
}

std::optional<QString> AppResources::exampleFileForUrl(const QUrl &url,
                                                       const QString &examplesFolder)
{
    const auto name = exampleLinkId(url.toString(QUrl::FullyEncoded));
    if (!name)
        return std::nullopt;
    // Both sides are compared in canonical form, so a folder that is itself reached through a link
    // still matches. canonicalFilePath() is empty for a missing path, hence the empty checks.
    const QString folder = QFileInfo(examplesFolder).canonicalFilePath();
    const QFileInfo file(exampleProjectPath(*name, examplesFolder));
    const QString resolved = file.canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile() ||
        QFileInfo(resolved).absolutePath() != folder)
        return std::nullopt;
    return resolved;
}

} // namespace ulvo
