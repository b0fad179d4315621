#pragma once

#include "output/docs/Documentable.h"

#include <QList>

#include <optional>

namespace ulvo {

// The catalogue of documentation pages, in order: the main index, the eight plain pages and one
// page per node kind (Undefined last). Built once, shared by every viewer, read-only.
class DocSitemap
{
public:
    static const DocSitemap &shared();

    const QList<Documentable> &pages() const { return m_pages; }
    // The first page at "/index", else a main index of its own.
    Documentable indexPage() const;
    // The first page whose path is `path` exactly.
    std::optional<Documentable> page(const QString &path) const;

private:
    DocSitemap();

    QList<Documentable> m_pages;
};

} // namespace ulvo
