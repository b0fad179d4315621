/*
 * Carries code sections around the markdown renderer and colours them afterwards. extract() swaps
 * each section for a numbered placeholder, insertPlain() finds the placeholders in the rendered
 * document and puts the code there, highlight() computes colours without touching the document,
 * and apply() sets them. The steps must run in that order, and highlight() and apply() need the
 * list as insertPlain() left it, because sections and colours are matched by index.
 */
#include "output/docs/DocCodeSections.h"

#include "editor/EditorTheme.h"
#include "editor/HighlightRangeOperation.h"
#include "output/docs/SourceBlock.h"

#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace ulvo {

// The closing x ends the number: without it, a search for section 1 would also match the start of
// section 10.
QString DocCodeSections::placeholder(size_t index)
{
    // Letters and digits only: the markdown renderer styles none of them.
    return QStringLiteral("ulvoDocCodeSection%1x").arg(index);
}

std::vector<DocumentationHighlightSection> DocCodeSections::extract(QString &markdown)
{
    // The lazy groups end a section at the first closing tag, so two sections on a page don't
    // merge into one; the dot also matches newlines, for code of several lines.
    static const QRegularExpression pattern(
        QStringLiteral("<highlight language=\"(.*?)\">(.*?)</highlight>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::MultilineOption);
    std::vector<DocumentationHighlightSection> sections;
    QString out;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(markdown);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const auto language = documentLangFromTitle(match.captured(1));
        // `copied` stays where it is, so the skipped section goes out unchanged with the next
        // piece of text copied.
        if (!language)
            continue;
        out += QStringView(markdown).mid(copied, match.capturedStart() - copied);
        // The size before push_back is the index this section is about to get, which insertPlain()
        // searches by.
        out += placeholder(sections.size());
        copied = match.capturedEnd();
        DocumentationHighlightSection section;
        section.source = match.captured(2).trimmed();
        section.language = *language;
        sections.push_back(std::move(section));
    }
    out += QStringView(markdown).mid(copied);
    markdown = std::move(out);
    return sections;
}

void DocCodeSections::insertPlain(QTextDocument &document,
                                  std::vector<DocumentationHighlightSection> &sections,
                                  const EditorTheme &theme, const QString &fontSize)
{
    const DefaultTextAttributes code = theme.defaultTextAttributes(fontSize);
    const SourceBlock block(theme.backgroundColor());
    QTextBlockFormat lines;
    lines.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
    QTextCursor from(&document);
    for (size_t i = 0; i < sections.size(); ++i) {
        // The search starts behind the code inserted last, so code that happens to contain a
        // placeholder word is not taken for one.
        QTextCursor found = document.find(placeholder(i), from, QTextDocument::FindCaseSensitively);
        if (found.isNull()) {
            // Length 0 marks the section for removal after the loop. Erasing it here would shift
            // the indices that the remaining placeholders are numbered by.
            sections[i].length = 0;
            continue;
        }
        const int start = found.selectionStart();
        // Replaces the selected placeholder. Newlines in the code start new text blocks, so the
        // range is selected again below to give every line its height and background.
        found.insertText(sections[i].source, code.format);
        sections[i].start = start;
        sections[i].length = int(sections[i].source.size());
        QTextCursor range(&document);
        range.setPosition(start);
        range.setPosition(start + sections[i].length, QTextCursor::KeepAnchor);
        range.mergeBlockFormat(lines);
        block.apply(range, int(i));
        from = QTextCursor(&document);
        from.setPosition(start + sections[i].length);
    }
    std::erase_if(sections, [](const auto &section) { return section.length == 0; });
}

std::vector<std::optional<AttributedText>>
DocCodeSections::highlight(const std::vector<DocumentationHighlightSection> &sections,
                           const EditorTheme &theme, const QString &fontSize)
{
    std::vector<std::optional<AttributedText>> colours;
    colours.reserve(sections.size());
    for (const auto &section : sections) {
        HighlightRangeOperation operation(section.source, {section.start, section.length},
                                          section.language, theme, false, fontSize);
        operation.main();
        // Pushed even when empty, to keep colours[i] belonging to sections[i].
        colours.push_back(operation.resultString());
    }
    return colours;
}

void DocCodeSections::apply(QTextDocument &document,
                            const std::vector<DocumentationHighlightSection> &sections,
                            const std::vector<std::optional<AttributedText>> &colours)
{
    // Formats only, never text: positions of the other sections and the reader's selection stay.
    for (size_t i = 0; i < sections.size() && i < colours.size(); ++i) {
        const auto &colour = colours[i];
        // Runs are offsets into the highlighted text, so they fit only if that text equals the
        // source.
        if (!colour || colour->text() != sections[i].source)
            continue;
        QTextCursor cursor(&document);
        for (const auto &run : colour->runs()) {
            // Run positions count from the section's start: a run at 4 of length 3 in a section at
            // 120 covers 124 to 127.
            cursor.setPosition(sections[i].start + int(run.start));
            cursor.setPosition(sections[i].start + int(run.start + run.length),
                               QTextCursor::KeepAnchor);
            QTextCharFormat format = run.format;
            // The editors draw a token's colour themselves; a text browser knows only the
            // foreground.
            const QVariant token = format.property(EditorTheme::TokenForegroundColorProperty);
            if (token.canConvert<QColor>())
                format.setForeground(token.value<QColor>());
            cursor.setCharFormat(format);
        }
    }
}

} // namespace ulvo
