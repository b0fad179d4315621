#pragma once

#include "output/docs/Documentable.h"
#include "platform/text/AttributedText.h"

#include <QString>

#include <optional>
#include <vector>

class QTextDocument;

namespace ulvo {

class EditorTheme;

// The code sections of a page's markdown: `<highlight language="json">…</highlight>`, the
// language named by its menu title in any case. The tags are taken out before the markdown is
// rendered, so the code reaches the page exactly as written; a section whose language is
// unknown stays in the page as written, tags included.
class DocCodeSections
{
public:
    // Replaces every section of a known language in `markdown` by a placeholder word and
    // returns the sections' code (trimmed) and languages, in text order.
    static std::vector<DocumentationHighlightSection> extract(QString &markdown);
    // Puts each section's code, plain in the theme's code font, in a `SourceBlock` of the
    // theme's background where its placeholder stands in `document`, and records where it went.
    static void insertPlain(QTextDocument &document,
                            std::vector<DocumentationHighlightSection> &sections,
                            const EditorTheme &theme, const QString &fontSize);

    // Colours each section's code with the theme: one JavaScript engine per section, so this
    // runs on a worker thread. An entry is empty where highlighting gave nothing.
    static std::vector<std::optional<AttributedText>>
    highlight(const std::vector<DocumentationHighlightSection> &sections, const EditorTheme &theme,
              const QString &fontSize);
    // Applies what highlight() returned to the document the sections were inserted in.
    static void apply(QTextDocument &document,
                      const std::vector<DocumentationHighlightSection> &sections,
                      const std::vector<std::optional<AttributedText>> &colours);

    static QString placeholder(size_t index);
};

} // namespace ulvo
