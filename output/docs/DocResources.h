#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ulvo {

// One example project the application ships: its file name without extension, and the title and
// description stored in its options ("Unknown" when missing).
struct DocExample
{
    QString exampleId;
    QString title;
    QString description;
};

// Where the documentation pages and the example projects are read from. The shell points these
// at its shipped resources at start-up; until then they are "share/ulvo/doc" and
// "share/ulvo/examples" beside the program's folder. Neither folder is ever created here.
class DocResources
{
public:
    DocResources() = delete;

    static QString docFolder();
    static QString examplesFolder();
    // Changing a folder drops the examples read so far and the cached pages.
    static void setFolders(const QString &docFolder, const QString &examplesFolder);

    // The text of "<doc folder>/<relativePath>", read whole; nothing when it cannot be read or
    // is larger than maximumPageSize.
    static std::optional<QString> readPage(const QString &relativePath);

    // The example projects of the examples folder, by file name. Read once (files above
    // maximumExampleSize, unreadable, encrypted or not projects are left out) and shared.
    static std::vector<DocExample> examples();

    static constexpr qint64 maximumPageSize = 1 << 20;
    static constexpr qint64 maximumExampleSize = 4 << 20;
};

} // namespace ulvo
