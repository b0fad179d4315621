/*
 * Lays out the snippet sheet as a vertical splitter of form, description editor and button row,
 * and moves the texts between those widgets and SnippetStore. The constructor fills the widgets
 * from the stored snippet or leaves them empty; from then on the edits live in the widgets until
 * save collects them and writes them together with m_buffer. m_url starts as the caller's path and
 * follows the file that was last written, so another save passes the new path to the store.
 */
#include "canvas/SnippetEditController.h"

#include "documents/SnippetStore.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Project.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// The fixed width and right alignment make the captions of both rows end at the same edge, next to
// their fields.
QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(140);
    return label;
}

// Lists Markdown and UTF-8 as the only language and encoding, matching the document the
// constructor loads into the editor.
EditorToolbarOptions descriptionToolbar()
{
    EditorToolbarOptions options;
    options.label = QStringLiteral("DESCRIPTION");
    options.options = {EditorToolbarOption::encoding, EditorToolbarOption::language,
                       EditorToolbarOption::lineEnding};
    options.languages = {DocumentLang::MarkDown};
    options.encodings = {StringEncoding::utf8};
    options.setFlags = {};
    options.enabledFlags = {};
    options.shouldDrawTopSeparator = false;
    options.allowAdditionalLanguages = false;
    return options;
}

} // namespace

SnippetEditGridProperties::SnippetEditGridProperties(QWidget *parent)
    : QWidget(parent), m_nameField(new QLineEdit(this)), m_keywordField(new QLineEdit(this)),
      m_titleText(new QLabel(QStringLiteral("Snippet"), this))
{
    setObjectName(QStringLiteral("SnippetEditGridProperties"));
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Snippet name (required)"));
    m_nameField->setMaximumWidth(200);
    m_keywordField->setObjectName(QStringLiteral("keywordField"));
    m_keywordField->setPlaceholderText(tr("Space delimited list of keywords"));
    m_keywordField->setMaximumWidth(240);

    m_titleText->setObjectName(QStringLiteral("titleText"));
    m_titleText->setTextInteractionFlags(Qt::NoTextInteraction);
    // A palette role instead of a fixed colour, so the title follows the palette when it changes.
    m_titleText->setForegroundRole(QPalette::PlaceholderText);
    QFont titleFont = m_titleText->font();
    titleFont.setPointSizeF(19);
    titleFont.setWeight(QFont::DemiBold);
    m_titleText->setFont(titleFont);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 20, 0, 0);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(2);
    grid->addWidget(rowLabel(tr("Name"), this), 0, 0, Qt::AlignVCenter);
    grid->addWidget(m_nameField, 0, 1, Qt::AlignVCenter | Qt::AlignLeft);
    grid->addWidget(rowLabel(tr("Keywords"), this), 1, 0, Qt::AlignVCenter);
    grid->addWidget(m_keywordField, 1, 1, Qt::AlignVCenter | Qt::AlignLeft);
    // The field column takes the spare width; the fields are left-aligned in it and capped at
    // their maximum widths, so they stay next to their captions as the sheet widens.
    grid->setColumnStretch(1, 1);
    grid->addItem(new QSpacerItem(10, 0), 0, 2);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 10, 20, 10);
    stack->addWidget(m_titleText, 0, Qt::AlignLeft);
    stack->addLayout(grid);
    stack->addStretch(1);
}

SnippetEditController::SnippetEditController(std::shared_ptr<Project> buffer, QString url,
                                             std::shared_ptr<Project> snippet,
                                             QString snippetsFolder, QWidget *parent)
    : QDialog(parent), m_buffer(std::move(buffer)), m_url(std::move(url)),
      m_snippet(std::move(snippet)), m_snippetsFolder(std::move(snippetsFolder)),
      m_split(new QSplitter(Qt::Vertical, this)),
      m_gridController(new SnippetEditGridProperties(m_split)),
      m_editorController(new ManagedEditorController(descriptionToolbar(), false, m_split)),
      m_saveError(new QLabel(this))
{
    setObjectName(QStringLiteral("SnippetEditController"));
    setWindowTitle(tr("Snippet"));
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_split->setChildrenCollapsible(false);

    // Form and button row have fixed heights, so only the editor's height varies. At the sheet's
    // minimum height of 400, the 140 and 40 point rows and two 1-point handles leave the editor
    // 218.
    m_gridController->setFixedHeight(140);
    m_split->addWidget(m_gridController);
    m_editorController->setMaximumHeight(300);
    m_split->addWidget(m_editorController);

    auto *buttons = new QWidget(m_split);
    buttons->setObjectName(QStringLiteral("buttonRow"));
    buttons->setFixedHeight(40);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(20, 0, 20, 0);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    m_saveError->setWordWrap(true);
    // Plain text keeps Qt from reading an error message that contains characters such as "<" as
    // rich text.
    m_saveError->setTextFormat(Qt::PlainText);
    QPalette errorPalette = m_saveError->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    m_saveError->setPalette(errorPalette);
    // The label is created in the initialiser list, before the button row exists, so it starts as
    // a child of the dialog and moves here.
    m_saveError->setParent(buttons);
    row->addWidget(m_saveError, 1);
    auto *cancelButton = new QPushButton(tr("Cancel"), buttons);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *saveButton = new QPushButton(tr("Save"), buttons);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Return in the name or keyword field therefore triggers Save.
    saveButton->setDefault(true);
    row->addWidget(cancelButton, 0, Qt::AlignVCenter);
    row->addWidget(saveButton, 0, Qt::AlignVCenter);
    m_split->addWidget(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &SnippetEditController::cancel);
    connect(saveButton, &QPushButton::clicked, this, &SnippetEditController::save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    setMinimumSize(600, 400);

    // A null m_snippet means a new snippet: the three texts below then start empty. The project is
    // consulted only for these initial texts; save writes m_buffer.
    const std::optional<SnippetTexts> stored =
        m_snippet ? std::optional(SnippetStore::textsOf(*m_snippet)) : std::nullopt;
    m_gridController->nameField()->setText(stored ? stored->name : QString());
    m_gridController->keywordField()->setText(stored ? stored->keywords : QString());
    m_editorController->load(Document(
        DocumentLang::MarkDown, stored ? stored->description : QString(), StringEncoding::utf8));
    m_editorController->editorManager()->setShouldIndent(false);
}

SnippetEditController::~SnippetEditController() = default;

// Reads the project before any widget is made, so a file that fails to load never yields a
// half-filled sheet. The loaded project serves as both buffer and snippet, and its path becomes
// the url. The returned sheet belongs to `parent`; without one, the caller must delete it.
SnippetEditController *SnippetEditController::forFile(const QString &path,
                                                      const QString &snippetsFolder,
                                                      QWidget *parent, QString *error)
{
    Result<std::shared_ptr<Project>, QString> snippet =
        SnippetStore(snippetsFolder).loadProject(path);
    if (!snippet) {
        if (error)
            *error = snippet.error();
        return nullptr;
    }
    return new SnippetEditController(snippet.value(), path, snippet.value(), snippetsFolder,
                                     parent);
}

// Collects the texts, writes the file and closes the sheet, in that order; each early return
// leaves the sheet open with the user's input intact. m_buffer must not be null, as it is
// dereferenced for the store.
void SnippetEditController::save()
{
    // Trimming makes a name of spaces alone count as empty below. The description is passed as
    // typed, since leading and trailing white space can matter in Markdown.
    const SnippetTexts texts{m_gridController->nameField()->text().trimmed(),
                             m_editorController->currentDocument().body,
                             m_gridController->keywordField()->text().trimmed()};
    if (texts.name.isEmpty())
        return;
    Result<SavedSnippet, QString> written =
        SnippetStore(m_snippetsFolder).save(*m_buffer, texts, m_url);
    if (!written) {
        m_saveError->setText(written.error());
        return;
    }
    // Drops the message of an earlier failed attempt. m_url is updated before the signal, so a
    // slot that calls url() already gets the written path, and accept comes last, so listeners are
    // told before the sheet closes.
    m_saveError->clear();
    m_url = written.value().path;
    emit saved(m_url);
    accept();
}

// Texts typed in the sheet are held by its widgets until save reads them, so rejecting is enough
// to discard them.
void SnippetEditController::cancel()
{
    reject();
}

} // namespace ulvo
