/*
 * Builds a modal sheet with three stacked parts in a splitter: the settings grid, a Markdown
 * editor for the project description and a row with the Done button. The constructor loads the
 * stored description into the editor and remembers the text the editor hands back. Done and
 * reject() both end in save(), which compares the current text with that remembered text, writes
 * the option only on a real change, hides the grid's secret and closes. The project is held
 * weakly, so both loading and saving first check that it still exists.
 */
#include "documents/ui/ProjectSettingsSplitController.h"

#include "documents/ProjectOptionKeys.h"
#include "documents/UlvoDocument.h"
#include "documents/ui/ProjectSettingsController.h"
#include "documents/ui/SecretViewContainer.h"
#include "editor/EditorToolbarOptions.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Project.h"
#include "records/Document.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// The description starts with what the other two leave of the sheet: 500 - 360 - 40 = 100.
constexpr int kSheetHeight = 500;
constexpr int kGridHeight = 360;
constexpr int kButtonRowHeight = 40;

EditorToolbarOptions descriptionEditorOptions()
{
    EditorToolbarOptions options =
        EditorToolbarOptions::forLanguage(QStringLiteral("DESCRIPTION"), DocumentLang::MarkDown);
    // Replaces the whole list, so the language entry is the only one left.
    options.options = {EditorToolbarOption::language};
    return options;
}

// The stored description; bytes that are not UTF-8 read as no description.
QString storedDescription(const Project &project)
{
    const std::optional<QByteArray> bytes = project.options()->value(projectoptions::kDescription);
    // A missing option and undecodable bytes both come back as empty text; the caller cannot tell
    // them apart.
    if (!bytes)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

// Without a document the weak pointer stays empty: the editor is never loaded and save() only
// closes the sheet.
ProjectSettingsSplitController::ProjectSettingsSplitController(UlvoDocument *document,
                                                               QWidget *parent)
    : QDialog(parent), m_project(document ? document->content() : nullptr)
{
    setObjectName(QStringLiteral("projectSettingsSplitController"));
    setWindowTitle(tr("Project Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);

    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_split->setChildrenCollapsible(false);

    m_gridController = new ProjectSettingsController(document);
    // Grid edits leave through this sheet's own signal, so a listener needs one connection for
    // both the grid and the description.
    connect(m_gridController, &ProjectSettingsController::documentEdited, this,
            &ProjectSettingsSplitController::documentEdited);
    m_split->addWidget(m_gridController);

    m_editorController = new ManagedEditorController(descriptionEditorOptions(), false);
    m_editorController->setObjectName(QStringLiteral("descriptionEditor"));
    m_split->addWidget(m_editorController);

    auto *buttonRow = new QWidget;
    buttonRow->setFixedHeight(kButtonRowHeight);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    m_doneButton = new QPushButton(tr("Done"));
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // Push buttons in a QDialog are auto-default, so Enter in a grid field could otherwise press
    // Done and close the sheet.
    m_doneButton->setAutoDefault(false);
    connect(m_doneButton, &QPushButton::clicked, this, &ProjectSettingsSplitController::save);
    buttons->addWidget(m_doneButton, 0, Qt::AlignVCenter);
    m_split->addWidget(buttonRow);
    // The indexes follow the addWidget() order above. Only the description grows with the sheet;
    // inserting another part means renumbering these and the sizes below.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setStretchFactor(2, 0);
    // The grid gets the height its rows need; the description the rest.
    m_split->setSizes(
        {kGridHeight, kSheetHeight - kGridHeight - kButtonRowHeight, kButtonRowHeight});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    resize(600, kSheetHeight);

    if (const std::shared_ptr<Project> project = m_project.lock())
        m_editorController->load(
            Document(DocumentLang::MarkDown, storedDescription(*project), StringEncoding::utf8));
    // The editor keeps LF only and shows undecodable bytes as no text, so the stored bytes alone
    // cannot tell whether the user edited anything.
    m_loadedDescription = m_editorController->currentDocument().body;
    if (EditorManager *manager = m_editorController->editorManager())
        manager->setShouldIndent(false);
}

ProjectSettingsSplitController::~ProjectSettingsSplitController() = default;

void ProjectSettingsSplitController::save()
{
    // The sheet saves once. The flag is set before any other work, so a nested or later call, for
    // example through reject(), returns without storing or closing again.
    if (m_saved)
        return;
    m_saved = true;
    if (const std::shared_ptr<Project> project = m_project.lock()) {
        const QString edited = m_editorController->currentDocument().body;
        const QByteArray description = edited.toUtf8();
        const std::shared_ptr<OptionHolder> options = project->options();
        // Stored "a\r\nb" loads as "a\nb": untouched, it equals the loaded text and is left alone,
        // although its bytes differ from the stored ones. The second test avoids a write and a
        // signal when the option already holds the new bytes.
        if (edited != m_loadedDescription &&
            options->value(projectoptions::kDescription) != description) {
            options->setValue(description, projectoptions::kDescription);
            emit documentEdited();
        }
    }
    // There may be no secret box. Hiding brings back its hint but does not erase the secret it
    // holds.
    if (SecretViewContainer *secret = m_gridController->secretContainer())
        secret->hideSecret();
    // Reached even when the project is gone, so the sheet still closes. Since reject() comes here
    // too, Escape also ends with the Accepted result and rejected() is not emitted.
    QDialog::accept();
}

void ProjectSettingsSplitController::reject()
{
    save();
}

} // namespace ulvo
