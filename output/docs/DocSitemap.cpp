/*
 * Fills the page catalogue in its constructor, which shared() runs at its first call, and looks
 * pages up by comparing paths from the front of the list. A page carries its own identifier and
 * path, so an entry added in the constructor is enough for links and breadcrumbs to find it.
 */
#include "output/docs/DocSitemap.h"

namespace ulvo {

DocSitemap::DocSitemap()
{
    m_pages.append(Documentable::mainIndex(QStringLiteral("main_index"), QStringLiteral("Index"),
                                           QStringLiteral("/index")));
    const std::pair<const char *, const char *> plain[] = {
        {"introduction", "Introduction"}, {"basicuse", "Basic Use"},
        {"variables", "Using Variables"}, {"encryption", "Encryption"},
        {"extending", "Extending Ulvo"},  {"tips", "Tips"},
        {"welcome", "Welcome"},           {"contact", "Contact us"},
    };
    for (const auto &[id, title] : plain) {
        // The id serves twice: "basicuse" gives the path "/index/basicuse" here and names the file
        // "basicuse.md" in Documentable::render().
        const QString name = QString::fromLatin1(id);
        m_pages.append(
            Documentable::page(name, QString::fromUtf8(title), QStringLiteral("/index/") + name));
    }
    for (NodeType type : allNodeTypes())
        m_pages.append(Documentable::nodePage(type));
}

const DocSitemap &DocSitemap::shared()
{
    static const DocSitemap sitemap;
    return sitemap;
}

Documentable DocSitemap::indexPage() const
{
    if (auto index = page(QStringLiteral("/index")))
        return *index;
    return Documentable::mainIndex(QStringLiteral("main_index"), QStringLiteral("Index"),
                                   QStringLiteral("/index"));
}

std::optional<Documentable> DocSitemap::page(const QString &path) const
{
    for (const Documentable &candidate : m_pages) {
        if (candidate.path() == path)
            return candidate;
    }
    return std::nullopt;
}

} // namespace ulvo
