/*
 * Turns a page's markdown file into a text document, in one of three ways chosen by the page's
 * kind. The file is read through DocResources and converted first; the finished document is then
 * edited in place, with separator lines on plain pages, port tables on node pages, and node and
 * example tables on the main index. Nothing is kept between calls, and the caller owns the
 * document it gets. The links written into the main index must agree with the paths nodePage()
 * builds, because the viewer finds a page by the path of its link.
 */
#include "output/docs/Documentable.h"

#include "editor/EditorThemes.h"
#include "editor/LineAttachment.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/PortMetaSig.h"
#include "output/docs/DocCodeSections.h"
#include "output/docs/DocResources.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

// A key cell's padding: 1 on the left (the table's), 12 on the right before its value.
constexpr qreal keyCellRightPadding = 12;
// The 1 must stay equal to the setCellPadding() value in replaceWithTable(), which adds this sum
// to the widest word to get a column the word fits in.
constexpr qreal keyCellPadding = 1 + keyCellRightPadding;

// One table row before it is laid out; replaceWithTable() puts the key in column 0 and the value
// in column 1.
struct DocTableElement
{
    AttributedText key;
    AttributedText value;
};

// The size of generated rows for the "global.options.fontSize" setting.
qreal pageSize(const QString &fontSize)
{
    if (fontSize == QLatin1String("Small"))
        return 12;
    if (fontSize == QLatin1String("Large"))
        return 16;
    if (fontSize == QLatin1String("Largest"))
        return 18;
    // Reached for the remaining setting values, unknown or empty ones included, so the rows always
    // have a usable size.
    return 14;
}

// The common look of generated cells. Text that comes from markdown, such as the port help, keeps
// the formats of its conversion instead.
QTextCharFormat rowFormat(qreal size, bool bold)
{
    QTextCharFormat format;
    AttributedText::setFont(
        format, Fonts::systemFont(size, bold ? Fonts::Weight::Bold : Fonts::Weight::Regular));
    format.setForeground(NamedColors::color(QStringLiteral("labelColor")));
    return format;
}

// Starts from the bold row format and overrides its colour: the link colour has to be set after
// rowFormat(), which has already set the label colour.
AttributedText linkedKey(const QString &text, const QString &href, qreal size)
{
    QTextCharFormat format = rowFormat(size, true);
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(NamedColors::color(QStringLiteral("linkColor")));
    return AttributedText(text, format);
}

// The width of the widest word of `text` in its own fonts (pixels).
qreal widestWord(const AttributedText &text)
{
    qreal widest = 0;
    // Each run is measured with its own font, since a bold word is wider than the same word in
    // regular weight.
    for (const auto &run : text.runs()) {
        const QFontMetricsF metrics(run.format.font());
        const QString part = text.text().mid(run.start, run.length);
        for (const QStringView word : QStringView(part).split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word.toString()));
    }
    return widest;
}

// Replaces the first `placeholder` with a two-column table of `rows`, the keys `keyWidth`
// points wide (wider where a key's word would not fit: a word is never broken); nothing when
// the placeholder is absent, and only the placeholder when there are no rows.
void replaceWithTable(QTextDocument &document, const QString &placeholder,
                      const std::vector<DocTableElement> &rows, qreal keyWidth)
{
    // A match comes back as a selection, so removing the selected text leaves the cursor exactly
    // where the table has to go. Only the first match is replaced.
    QTextCursor cursor = document.find(placeholder, 0, QTextDocument::FindCaseSensitively);
    if (cursor.isNull())
        return;
    cursor.removeSelectedText();
    if (rows.empty())
        return;
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Key widths are in points; a table's fixed lengths are in pixels.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch: at 96 dots per inch the factor is 96 / 72 = 1.33, and a key width of
    // 100 points becomes about 133 pixels. With no screen, points count as pixels.
    const qreal pixelsPerPoint = screen ? screen->logicalDotsPerInchX() / 72 : 1;
    // The asked width is a minimum. If it is 133 pixels and the widest key word measures 150.2,
    // that word needs 151 + 13 = 164, and the column becomes 164 wide for all rows.
    qreal keyColumn = keyWidth * pixelsPerPoint;
    for (const DocTableElement &row : rows)
        keyColumn = std::max(keyColumn, std::ceil(widestWord(row.key)) + keyCellPadding);
    // The key column is fixed and the value column takes what is left of the full table width, so
    // long descriptions wrap without squeezing the keys.
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, keyColumn),
                                      QTextLength(QTextLength::VariableLength, 0)});
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellPadding(1);
    format.setCellSpacing(0);
    QTextTable *table = cursor.insertTable(int(rows.size()), 2, format);
    for (int row = 0; row < int(rows.size()); ++row) {
        QTextTableCellFormat cellFormat;
        // This replaces the table's padding of 1 on the right side only; the left side keeps it.
        // Both columns get the same cell format.
        cellFormat.setRightPadding(keyCellRightPadding);
        cellFormat.setBottomPadding(3);
        for (int column = 0; column < 2; ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            cell.setFormat(cellFormat);
            QTextCursor in = cell.firstCursorPosition();
            const AttributedText &text =
                column == 0 ? rows[size_t(row)].key : rows[size_t(row)].value;
            // A cell holds one line: the port help's own paragraph breaks would split it.
            AttributedText single;
            // Going run by run keeps each run's format, so links and bold words in the port help
            // survive the joining of lines.
            for (const auto &run : text.runs()) {
                QString part = text.text().mid(run.start, run.length);
                part.replace(QChar(u'\n'), QChar(u' '));
                single.append(part, run.format);
            }
            single.insertInto(in);
            if (column == 0) {
                // A key stands centred in its column over the values beside it.
                QTextCursor key = cell.firstCursorPosition();
                // Starting from the block's present format changes the alignment and keeps its
                // other properties.
                QTextBlockFormat paragraph = key.blockFormat();
                paragraph.setAlignment(Qt::AlignHCenter);
                key.setBlockFormat(paragraph);
            }
        }
    }
}

// Puts a separator line in place of each paragraph that consists of the marker alone, in upper or
// lower case. A marker with other text or spaces around it stays as text.
void replaceLineMarkers(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().compare(QLatin1String("{{line}}"), Qt::CaseInsensitive) != 0)
            continue;
        QTextCursor cursor(block);
        // The selection stops before the paragraph's end, so the block itself survives the removal
        // and the loop can go on from it.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        LineAttachment::insert(cursor);
    }
}

// Used for the fixed messages and the empty page. The section list stays empty, so there is
// nothing to colour later.
RenderedPage plainText(const QString &text)
{
    RenderedPage page;
    page.document = std::make_unique<QTextDocument>();
    page.document->setPlainText(text);
    return page;
}

// The common path of plain and node pages. The markdown is taken by value, so the steps below work
// on a copy of their own.
RenderedPage renderMarkdown(QString markdown, bool withLineMarkers)
{
    RenderedPage page;
    page.document = std::make_unique<QTextDocument>();
    // No layout yet (the presenter gives the page one when it shows it): with a layout, every
    // insertion below would lay the page out again.
    page.document->setUndoRedoEnabled(false);
    // The code sections are gathered from the markdown source before it is converted;
    // insertPlain() needs the converted document and therefore comes after insertInto().
    page.sections = DocCodeSections::extract(markdown);
    QTextCursor cursor(page.document.get());
    markdownAttributedString(markdown).insertInto(cursor);
    DocCodeSections::insertPlain(*page.document, page.sections, currentEditorTheme(),
                                 currentFontSizeText());
    if (withLineMarkers)
        replaceLineMarkers(*page.document);
    return page;
}

// One row per port of the given direction, in the node's own port order: the title of the port's
// type as key, its help text converted from markdown as value.
std::vector<DocTableElement> portRows(const Node &node, PortDirection direction, qreal size)
{
    std::vector<DocTableElement> rows;
    for (const auto &port : node.ports()) {
        if (port->direction() != direction)
            continue;
        rows.push_back({AttributedText(portTypeTitle(port->portType()), rowFormat(size, false)),
                        markdownAttributedString(PortMetaSig::documentation(*port))});
    }
    return rows;
}

RenderedPage renderNodePage(const Documentable &page)
{
    // The identifier already has the "node_" prefix from nodePage(), so the file read is
    // "node_<name>.md".
    const auto markdown = DocResources::readPage(page.documentationId() + QStringLiteral(".md"));
    if (!markdown)
        return plainText({});
    const qreal size = pageSize(currentFontSizeText());
    RenderedPage rendered = renderMarkdown(*markdown, false);
    // A throw-away node, only for its ports; Undefined and kinds no family registered have none.
    const auto node = NodeFactory::makeNode(page.nodeType());
    // Called even without a node or ports: an empty row list still removes the placeholder, which
    // would otherwise be shown to the reader.
    replaceWithTable(
        *rendered.document, QStringLiteral("{{inputs}}"),
        node ? portRows(*node, PortDirection::input, size) : std::vector<DocTableElement>{}, 100);
    replaceWithTable(
        *rendered.document, QStringLiteral("{{outputs}}"),
        node ? portRows(*node, PortDirection::output, size) : std::vector<DocTableElement>{}, 100);
    return rendered;
}

// Builds the index from its markdown and two generated tables. It does not use renderMarkdown(),
// so the page has no sections to colour and line markers are not replaced.
RenderedPage renderMainIndex()
{
    const auto markdown = DocResources::readPage(QStringLiteral("main_index.md"));
    if (!markdown)
        return plainText(QStringLiteral("Documentation not found main index!"));
    const qreal size = pageSize(currentFontSizeText());
    RenderedPage page;
    page.document = std::make_unique<QTextDocument>();
    page.document->setUndoRedoEnabled(false);
    QTextCursor cursor(page.document.get());
    markdownAttributedString(*markdown).insertInto(cursor);

    QList<NodeType> kinds = allNodeTypes();
    // Undefined has a page in the catalogue but is not listed in the table.
    kinds.removeAll(NodeType::Undefined);
    // Sorted by name, not in the order of allNodeTypes(). QString's comparison goes by character
    // code, so capitals come before small letters.
    std::sort(kinds.begin(), kinds.end(),
              [](NodeType a, NodeType b) { return nodeTypeName(a) < nodeTypeName(b); });
    std::vector<DocTableElement> nodes;
    for (NodeType kind : kinds) {
        const QString name = nodeTypeName(kind);
        // In this address "docs" is the host and "/index/nodes/<name>" the path, which is just
        // what nodePage() stores; followLink() looks the page up by that path. Change both
        // together.
        nodes.push_back(
            {linkedKey(name, QStringLiteral("ulvo://docs/index/nodes/") + name, size),
             AttributedText(nodeTypePickerEntry(kind).description, rowFormat(size, false))});
    }
    replaceWithTable(*page.document, QStringLiteral("{{nodes}}"), nodes, 100);

    std::vector<DocTableElement> examples;
    for (const DocExample &example : DocResources::examples()) {
        examples.push_back(
            {linkedKey(example.title, QStringLiteral("ulvo://example/?id=") + example.exampleId,
                       size),
             AttributedText(example.description, rowFormat(size, false))});
    }
    // Example titles get a wider key column than node names: 140 points, about 187 pixels at 96
    // dots per inch.
    replaceWithTable(*page.document, QStringLiteral("{{examples}}"), examples, 140);
    return page;
}

} // namespace

Documentable::Documentable(Kind kind, QString id, QString title, QString path, NodeType type)
    : m_kind(kind), m_documentationId(std::move(id)), m_title(std::move(title)),
      m_path(std::move(path)), m_nodeType(type)
{}

Documentable Documentable::mainIndex(QString documentationId, QString title, QString path)
{
    return {Kind::mainIndex, std::move(documentationId), std::move(title), std::move(path),
            NodeType::Undefined};
}

Documentable Documentable::page(QString documentationId, QString title, QString path)
{
    return {Kind::page, std::move(documentationId), std::move(title), std::move(path),
            NodeType::Undefined};
}

// The type is kept beside the name because render() needs it to make a node and read its ports.
Documentable Documentable::nodePage(NodeType type)
{
    const QString name = nodeTypeName(type);
    return {Kind::node, QStringLiteral("node_") + name, name,
            QStringLiteral("/index/nodes/") + name, type};
}

RenderedPage Documentable::render() const
{
    // Plain pages leave the switch and are handled below it; the two other kinds return from their
    // own functions.
    switch (m_kind) {
    case Kind::mainIndex:
        return renderMainIndex();
    case Kind::node:
        return renderNodePage(*this);
    case Kind::page:
        break;
    }
    const auto markdown = DocResources::readPage(m_documentationId + QStringLiteral(".md"));
    if (!markdown)
        return plainText(QStringLiteral("Documentation not found for ID ") + m_documentationId);
    // Only plain pages ask for line markers; on a node page "{{line}}" would stay as text.
    return renderMarkdown(*markdown, true);
}

} // namespace ulvo
