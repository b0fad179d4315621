#pragma once

// Large texts that nobody here wrote, from packages Debian installs for the build: the highlighter
// is compared with node and measured on them. Each kind lists candidates in order; a kind with
// none present on this machine is left out.

#include <QFile>
#include <QString>

#include <vector>

namespace ulvo::test {

struct RealTextFile
{
    QString kind;     // what the file is, for reports
    QString language; // the highlighter language name
    QString path;
};

inline std::vector<RealTextFile> realTextFiles()
{
    struct Kind
    {
        const char *kind;
        const char *language;
        std::vector<const char *> candidates;
    };
    const std::vector<Kind> kinds = {
        {"JSON registry",
         "json",
         {"/usr/share/vulkan/registry/validusage.json",
          "/usr/share/iso-codes/json/iso_639-3.json"}},
        {"HTML manual",
         "html",
         {"/usr/share/doc/nodejs/api/all.html", "/usr/share/doc/nodejs/api/fs.html"}},
        {"JavaScript library",
         "javascript",
         {"/usr/share/javascript/jquery/jquery.js", "/usr/share/nodejs/prismjs/prism.js"}},
        // The library's own source, dense with long regular expression literals.
        {"JavaScript of regular expressions", "javascript", {"/usr/share/nodejs/prismjs/prism.js"}},
        {"markdown manual",
         "markdown",
         {"/usr/share/doc/nodejs/api/url.md", "/usr/share/doc/nodejs/CHANGELOG.md"}},
        {"Python module",
         "python",
         {"/usr/lib/python3.11/typing.py", "/usr/lib/python3.11/argparse.py"}},
        // Wide tables whose cells are mostly code spans.
        {"markdown tables",
         "markdown",
         {"/usr/share/doc/nodejs/api/webcrypto.md", "/usr/share/doc/nodejs/api/dns.md"}},
    };
    std::vector<RealTextFile> files;
    for (const Kind &kind : kinds) {
        for (const char *path : kind.candidates) {
            if (QFile::exists(QString::fromLatin1(path))) {
                files.push_back({QString::fromLatin1(kind.kind), QString::fromLatin1(kind.language),
                                 QString::fromLatin1(path)});
                break;
            }
        }
    }
    return files;
}

// The file's text, or its first `maxUnits` UTF-16 units cut after the last line break in them.
inline QString readRealText(const QString &path, qsizetype maxUnits = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (maxUnits >= 0 && text.size() > maxUnits) {
        const qsizetype cut = text.lastIndexOf(u'\n', maxUnits - 1);
        text.truncate(cut < 0 ? maxUnits : cut + 1);
    }
    return text;
}

} // namespace ulvo::test
