/*
 * Edits a Path node's query and its type, JSONPath or XPath. configure() fills the popup, toolbar
 * and editor from the stored wrapper, and their signals lead to selectMethod(), flagsDidChange()
 * and saveQuery(). Each of these copies the current wrapper, changes its own part and sets it
 * back, so the three do not overwrite one another. The query is written on every change of text,
 * without a delay, and commitEdits() runs the same save once more.
 */
#include "nodes/data/ui/PathNodeProperties.h"

#include "editor/EditorToolbarOptions.h"
#include "panels/LineSeparator.h"
#include "panels/ManagedEditorStore.h"
#include "panels/OptionGrid.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int queryEditorMinHeight = 200;

// Only the flags come from the node; the rest is the same for every query. With one language and
// one encoding listed, line ending and flags are what is left to vary.
EditorToolbarOptions queryToolbarOptions(const QList<OptionFlag> &flags)
{
    EditorToolbarOptions options;
    options.label = QStringLiteral("QUERY");
    options.options = {};
    options.languages = {DocumentLang::RegEx};
    options.encodings = {StringEncoding::utf8};
    options.lineEndings = {DocumentLineEnding::LF, DocumentLineEnding::CR,
                           DocumentLineEnding::CRLF};
    options.setFlags = flags;
    options.enabledFlags = {OptionFlag::variable, OptionFlag::autoPair};
    options.shouldDrawTopSeparator = true;
    options.allowAdditionalLanguages = false;
    return options;
}

} // namespace

// The positions must match the values of PathType: configure() turns the type into an index, and
// selectMethod() turns the index back into a type.
const QStringList PathNodeProperties::typeNames = {QStringLiteral("JSONPath"),
                                                   QStringLiteral("XPath")};

PathNodeProperties::PathNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

PathNodeProperties::~PathNodeProperties() = default;

void PathNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<PathNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<PathNodeProperty> property = node->pathProperty();
    m_property = property;
    const PathNodePropertyWrapper wrapper = property->value();

    m_typePopUp = new QComboBox;
    m_typePopUp->setObjectName(QStringLiteral("typePopUp"));
    m_typePopUp->addItems(typeNames);
    m_typePopUp->setCurrentIndex(int(wrapper.type));
    // activated follows a choice by the user and not setCurrentIndex(), so showing the stored type
    // writes nothing.
    connect(m_typePopUp, &QComboBox::activated, this, &PathNodeProperties::selectMethod);
    addGrid()->addRow(QStringLiteral("Type"), m_typePopUp);

    const QList<OptionFlag> &flags = wrapper.path.flags;
    m_toolbar = new ManagedEditorToolbar(queryToolbarOptions(flags));
    connect(m_toolbar, &ManagedEditorToolbar::flagsChanged, this,
            [this](const QList<OptionFlag> &changed) { flagsDidChange(changed); });

    m_queryEditor = AutoHeightEditorView::makeEditorView();
    m_queryEditor->setObjectName(QStringLiteral("queryEditor"));
    m_queryEditor->setMinHeight(queryEditorMinHeight);
    m_queryEditor->setFrameShape(QFrame::NoFrame);
    m_queryEditor->document()->setDocumentMargin(10);
    m_queryEditor->setPlainText(wrapper.path.body);
    m_queryEditor->setAutoPair(OptionFlag::has(flags, OptionFlag::autoPair));
    m_queryEditor->setHeightConstraint(true);
    m_editorManager = new EditorManager(DocumentLang::RegEx, m_queryEditor);
    // The variable flag switches completion, and both the manager and the view have to be told.
    // flagsDidChange() repeats these steps and must stay in line with them.
    const bool complete = OptionFlag::has(flags, OptionFlag::variable);
    m_editorManager->setAutoCompleteEnabled(complete);
    m_queryEditor->setEnableAutoComplete(complete);
    // Connected after the stored text is in, so showing it writes nothing back.
    connect(m_queryEditor, &QPlainTextEdit::textChanged, this, &PathNodeProperties::saveQuery);

    auto *queryBlock = new QWidget;
    queryBlock->setObjectName(QStringLiteral("queryGrid"));
    queryBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(queryBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_queryEditor);
    layout->addWidget(new LineSeparator);
    stack()->addWidget(queryBlock);
    m_editorManager->requestFullHighlight();
}

void PathNodeProperties::selectMethod()
{
    // The type is found by its text: "XPath" is at position 1 and becomes PathType(1). An unknown
    // or empty text gives -1 and is ignored.
    const qsizetype index = typeNames.indexOf(m_typePopUp->currentText());
    if (index < 0)
        return;
    write(m_property, [index](PathNodeProperty &property) {
        PathNodePropertyWrapper wrapper = property.value();
        if (wrapper.type == PathType(index))
            return false;
        wrapper.type = PathType(index);
        property.setValue(std::move(wrapper));
        return true;
    });
}

// Serves both textChanged and commitEdits(). A commit can come before configure() has made the
// editor, hence the check.
void PathNodeProperties::saveQuery()
{
    if (!m_queryEditor || !m_editorManager)
        return;
    const QString text = m_queryEditor->text();
    const DocumentLang language = m_editorManager->language();
    write(m_property, [&](PathNodeProperty &property) {
        PathNodePropertyWrapper wrapper = property.value();
        // The editor shows the stored query with LF breaks: that alone is no edit.
        Document shown = wrapper.path;
        // Only the body is replaced in this copy, so language, encoding and flags are equal on
        // both sides and the comparison turns on the text alone.
        shown.body = text;
        if (ManagedEditorStore::sameContent(shown, wrapper.path))
            return false;
        // A changed query becomes a new document with the editor's language and UTF-8. It would
        // start without the stored flags, so they are copied over; otherwise typing would undo
        // what was set in the toolbar.
        Document query(language, text, StringEncoding::utf8);
        query.flags = wrapper.path.flags;
        wrapper.path = std::move(query);
        property.setValue(std::move(wrapper));
        return true;
    });
}

void PathNodeProperties::commitEdits()
{
    saveQuery();
}

void PathNodeProperties::flagsDidChange(const QList<OptionFlag> &flags)
{
    // This lambda returns nothing, unlike the other writes here, so it has no way to report that
    // the flags were already the same.
    const bool written = write(m_property, [&flags](PathNodeProperty &property) {
        PathNodePropertyWrapper wrapper = property.value();
        wrapper.path.flags = flags;
        property.setValue(std::move(wrapper));
    });
    // If the write did not go through, the editor keeps its behaviour and so still matches the
    // stored flags.
    if (!written || !m_editorManager)
        return;
    const bool complete = OptionFlag::has(flags, OptionFlag::variable);
    m_editorManager->setAutoCompleteEnabled(complete);
    m_queryEditor->setEnableAutoComplete(complete);
    m_queryEditor->setAutoPair(OptionFlag::has(flags, OptionFlag::autoPair));
    // The text has not changed, so the highlighting is asked for explicitly after the flags have.
    m_editorManager->requestFullHighlight();
}

} // namespace ulvo
