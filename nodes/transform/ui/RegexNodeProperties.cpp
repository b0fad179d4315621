/*
 * Shows a Regex node's matching options and its pattern, and writes pattern edits back to the
 * node's property. configure binds the check boxes to the options, fills the editor and then
 * connects it, so that from there on a text change goes through storePattern. commitEdits sends
 * the current text down the same path. The property is kept as a weak pointer, so the panel does
 * not keep it alive.
 */
#include "nodes/transform/ui/RegexNodeProperties.h"

#include "editor/EditorToolbarOptions.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "panels/LineSeparator.h"
#include "panels/ManagedEditorStore.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int patternEditorMinHeight = 200;

// A title and no controls: the pattern is always a regular expression in UTF-8.
EditorToolbarOptions patternToolbarOptions()
{
    EditorToolbarOptions options =
        EditorToolbarOptions::forLanguage(QStringLiteral("REGEX"), DocumentLang::RegEx);
    options.shouldDrawTopSeparator = true;
    return options;
}

} // namespace

RegexNodeProperties::RegexNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

RegexNodeProperties::~RegexNodeProperties() = default;

void RegexNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                    const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<RegexNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<RegexNodeProperty> property = node->regexProperty();
    // Kept for storePattern, which runs long after this method has returned.
    m_property = property;
    const RegexPropertyWrapper settings = property->value();
    UIPropertyHelper *binder = bind(settings.options);

    struct Switch
    {
        // A reference is enough here, since the array is used up within configure.
        const QString &key;
        QString title;
        QString toolTip;
    };
    const Switch switches[] = {
        {RegexPropertyWrapper::ignoreCaseKey, QStringLiteral("Ignore Case"),
         QStringLiteral("Pattern is case insensitive")},
        {RegexPropertyWrapper::dotMatchesLineSeparatorsKey, QStringLiteral("Single-line (.)"),
         QStringLiteral("Dot matches newlines")},
        {RegexPropertyWrapper::multilineKey, QStringLiteral("Multi-line (^$)"),
         QStringLiteral("^ and $ anchors match at newlines")}};
    auto *grid = new OptionGrid;
    for (const Switch &option : switches) {
        OptionHolderButton *box = binder->checkbox(option.key, option.title);
        box->setToolTip(option.toolTip);
        // The row count is 0 just for the first box, so the labels come out as "Options", empty,
        // empty.
        grid->addRow(grid->rowCount() == 0 ? QStringLiteral("Options") : QString(), box);
    }
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 10, 0, 20);
    gridLayout->addWidget(grid);
    stack()->addWidget(gridBox);

    m_editor = AutoHeightEditorView::makeEditorView();
    m_editor->setObjectName(QStringLiteral("patternEditor"));
    m_editor->setMinHeight(patternEditorMinHeight);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(10);
    // Typing a bracket or quote must not add its partner, as an unasked character would change the
    // pattern.
    m_editor->setAutoPair(false);
    m_editor->setPlainText(settings.regex.body);
    m_editor->setHeightConstraint(true);
    m_editorManager = new EditorManager(DocumentLang::RegEx, m_editor);
    m_editorManager->setAutoCompleteEnabled(false);
    m_editor->setEnableAutoComplete(false);
    // Connected once the stored text is in, so showing it writes nothing back.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
            [this] { storePattern(m_editor->text()); });

    auto *editorBlock = new QWidget;
    editorBlock->setObjectName(QStringLiteral("patternEditorGrid"));
    editorBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *editorLayout = new QVBoxLayout(editorBlock);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(new ManagedEditorToolbar(patternToolbarOptions()));
    editorLayout->addWidget(m_editor);
    editorLayout->addWidget(new LineSeparator);
    stack()->addWidget(editorBlock);
    // The text went in before the manager was created, so highlighting is asked for explicitly
    // instead of relying on a text change.
    m_editorManager->requestFullHighlight();
}

bool RegexNodeProperties::storePattern(const QString &pattern)
{
    // The lambda works on a copy of the settings and calls setValue only for a real difference.
    // Its result tells write whether anything changed.
    return write(m_property, [&pattern](RegexNodeProperty &property) {
        RegexPropertyWrapper settings = property.value();
        // The editor shows the stored pattern with LF breaks: that alone is no edit, and storing
        // it would change what a pattern written for CR LF matches.
        Document edited = settings.regex;
        // Only the body is replaced; the other fields of the document carry over from the stored
        // one.
        edited.body = pattern;
        if (ManagedEditorStore::sameContent(edited, settings.regex))
            return false;
        settings.regex = std::move(edited);
        property.setValue(std::move(settings));
        return true;
    });
}

void RegexNodeProperties::commitEdits()
{
    // The editor is missing until configure has accepted a node, and the QPointer turns null if
    // the widget is destroyed first. Text that is already stored ends as a no-op in storePattern.
    if (m_editor)
        storePattern(m_editor->text());
}

} // namespace ulvo
