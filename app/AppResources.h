#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

// The resources the application ships beside its program (examples, snippets): the folder
// "share/ulvo" next to the program's "bin" folder, in the build tree as after installation.
class AppResources
{
public:
    AppResources() = delete;

    // The resources compiled into the program (":/app/Credits.txt", ":/app/ulvo.svg"); a static
    // library's resources are only linked in once something registers them. Idempotent.
    static void registerCompiledResources();

    static QString resourceFolder();
    static QString docFolder();
    static QString examplesFolder();
    static QString snippetsFolder();

    // "<examples>/<name>.ulvo".
    static QString exampleProjectPath(const QString &name, const QString &examplesFolder);
    // The example file a `ulvo://example/?id=<name>` link opens: only a name of 1 to 64 of
    // A-Z, a-z, 0-9, "_" and "-" that names a regular file of the examples folder (resolved, so
    // a link planted in the folder cannot lead out of it). None for every other link.
    static std::optional<QString> exampleFileForUrl(const QUrl &url, const QString &examplesFolder);
};

} // namespace ulvo
