/*
 * Builds the grid of one project's settings and keeps its widgets and the project's options in
 * step. The constructor lays out the rows from the current options and then starts listing the
 * document keys, whose result arrives later in showKeys() and fills the popup. Edits of the title
 * and the key go through write() into the options, while the full encryption box asks the document
 * to switch and then shows whatever state the options hold afterwards. The project is held weakly,
 * so the methods that run later lock it again and do nothing once it is gone.
 */
#include "documents/ui/ProjectSettingsController.h"

#include "documents/DocumentSecrets.h"
#include "documents/ProjectIOError.h"
#include "documents/ProjectOptionKeys.h"
#include "documents/UlvoDocument.h"
#include "documents/ui/KeyStoreCall.h"
#include "documents/ui/SecretViewContainer.h"
#include "graph/Project.h"
#include "panels/Labels.h"
#include "panels/OptionHolderButton.h"
#include "panels/UIPropertyHelper.h"
#include "platform/theme/NamedColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// Starts from the application's default font, so only size and weight differ from the rest of the
// interface.
QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

// A wrapped label in a grid row gets the height its text needs at its fixed width.
void setWrappedText(QLabel *label, const QString &text)
{
    // The text must be set first and the label's width fixed beforehand, because heightForWidth()
    // measures the current text at the current width.
    label->setText(text);
    label->setMinimumHeight(label->heightForWidth(label->width()));
}

void colourSecondary(QLabel *label)
{
    // HexArgb keeps the colour's alpha in the style sheet; the plain name() would drop it and draw
    // a translucent colour as opaque. The colour is looked up once, when this is called.
    label->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(NamedColors::color(QStringLiteral("secondaryLabelColor")).name(QColor::HexArgb)));
}

} // namespace

ProjectSettingsController::ProjectSettingsController(UlvoDocument *document, QWidget *parent)
    : BoundGridProperties(parent), m_document(document),
      m_project(document ? document->content() : nullptr)
{
    setObjectName(QStringLiteral("projectSettingsController"));
    const std::shared_ptr<Project> project = m_project.lock();
    // Without a document or project the grid stays empty and the widget pointers stay null.
    if (!project)
        return;
    const std::shared_ptr<OptionHolder> options = project->options();
    UIPropertyHelper *binder = bind(options);

    QLabel *header = makeLabel(tr("Project Settings"), systemFont(19, QFont::DemiBold), false);
    header->setObjectName(QStringLiteral("projectSettingsHeader"));
    colourSecondary(header);
    stack()->addSpacing(6);
    stack()->addWidget(header);
    stack()->addSpacing(10);

    OptionGrid *grid = addGrid();

    m_titleField = new QLineEdit;
    // Set, not given to the constructor, which lays out all of a text however long before the
    // field's length limit cuts it.
    m_titleField->setText(options->stringValue(projectoptions::kTitle).value_or(QString()));
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(tr("Untitled"));
    m_titleField->setMaximumWidth(300);
    // textEdited is emitted for the user's typing but not for setText(), so filling the field
    // above does not write the title back.
    connect(m_titleField, &QLineEdit::textEdited, this,
            &ProjectSettingsController::projectTitleDidChange);
    grid->addRow(tr("Title:"), m_titleField);

    QLabel *idLabel = makeLabel(tr("ID: %1").arg(project->id()), systemFont(10), true);
    idLabel->setObjectName(QStringLiteral("idLabel"));
    colourSecondary(idLabel);
    grid->addRow(QString(), idLabel);

    m_secureFieldsOnly =
        binder->checkbox(projectoptions::kSecureValuesStoreEncrypted, tr("Secure fields only"));
    // The explanation depends on this option, so its sentence is chosen again at each toggle.
    m_secureFieldsOnly->toggleHandler = [this](OptionHolderButton *) {
        updateEncryptionExplanation();
    };
    grid->addRow(tr("Encrypt:"), m_secureFieldsOnly);

    // Not a bound box: the document writes this option itself, and only once the file it
    // describes has been written.
    m_fullEncryption = new QCheckBox(tr("Full encryption"));
    m_fullEncryption->setObjectName(projectoptions::kStoreEncrypted);
    const bool fullyEncrypted = options->boolValue(projectoptions::kStoreEncrypted);
    m_fullEncryption->setChecked(fullyEncrypted);
    // clicked is not emitted by setChecked(), so showing the stored state here or after a failed
    // switch does not start another switch.
    connect(m_fullEncryption, &QCheckBox::clicked, this,
            &ProjectSettingsController::toggleDocumentEncryption);
    grid->addRow(QString(), m_fullEncryption);

    m_encryptionExplainedLabel = makeLabel(QString(), systemFont(12), true);
    m_encryptionExplainedLabel->setObjectName(QStringLiteral("encryptionExplainedLabel"));
    m_encryptionExplainedLabel->setWordWrap(true);
    m_encryptionExplainedLabel->setFixedWidth(240);
    grid->addRow(QString(), m_encryptionExplainedLabel);

    m_encryptionProblemLabel = makeLabel(QString(), systemFont(12), true);
    m_encryptionProblemLabel->setObjectName(QStringLiteral("encryptionProblemLabel"));
    m_encryptionProblemLabel->setWordWrap(true);
    m_encryptionProblemLabel->setFixedWidth(340);
    m_encryptionProblemLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(NamedColors::color(QStringLiteral("systemRed")).name()));
    m_problemRow = grid->addRow(QString(), m_encryptionProblemLabel);
    m_problemRow.setHidden(true);

    // The secret is looked up only when the whole file is encrypted; otherwise the container gets
    // nullopt and the keychain is not asked.
    m_secretContainer = new SecretViewContainer(fullyEncrypted ? fileSecret() : std::nullopt);
    m_secretRow = grid->addRow(QString(), m_secretContainer);

    m_keyPopUp = new QComboBox;
    m_keyPopUp->setObjectName(QStringLiteral("documentKeyPopUp"));
    m_keyPopUp->setPlaceholderText(tr("No key"));
    // With the size policy below, the popup's width follows this count of characters and not its
    // longest item, so a long key label cannot widen the grid.
    m_keyPopUp->setMinimumContentsLength(16);
    m_keyPopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_keyPopUp->setToolTip(keysTip());
    m_keyPopUp->setEnabled(false);
    // activated is emitted only when the user picks an item, so the filling done by showKeys()
    // does not store a hash.
    connect(m_keyPopUp, &QComboBox::activated, this, &ProjectSettingsController::didSelectKey);
    grid->addRow(tr("Key:"), m_keyPopUp);

    // Comes after the rows are built, since it uses the secret row, the secure fields box and the
    // explanation label.
    showEncryptionState(fullyEncrypted);
    stack()->addStretch(1);

    // Under the scrolled rows, not among them: whatever the sheet's size and however far the
    // rows scroll, nobody takes the chosen key for what protects the file. One line, which the
    // sheet's least width makes room for.
    QLabel *keyNoteLabel = makeLabel(keyNote(), systemFont(10), true);
    keyNoteLabel->setObjectName(QStringLiteral("keyNoteLabel"));
    keyNoteLabel->setWordWrap(false);
    keyNoteLabel->setContentsMargins(20, 4, 20, 6);
    colourSecondary(keyNoteLabel);
    layout()->addWidget(keyNoteLabel);
    listKeys();
}

ProjectSettingsController::~ProjectSettingsController() = default;

void ProjectSettingsController::inspect(const std::shared_ptr<Inspectable> &,
                                        const std::shared_ptr<Project> &)
{}

const QStringList &ProjectSettingsController::explanationText()
{
    // The order matters: updateEncryptionExplanation() picks by index, 0 for full encryption, 1
    // for secure fields only, 2 for none. The list is static, so the texts are translated once, at
    // the first call.
    static const QStringList texts = {
        tr("Ulvo will encrypt everything in this project. Only you can open this project unless "
           "you share the secret."),
        tr("Ulvo will only encrypt the fields that are marked secure. Nobody but you has access "
           "to these values."),
        tr("Encryption is disabled. Anyone will be able to view this project and its contents, "
           "including secure values."),
    };
    return texts;
}

void ProjectSettingsController::updateEncryptionExplanation()
{
    const std::shared_ptr<Project> project = m_project.lock();
    if (!project || !m_encryptionExplainedLabel)
        return;
    const std::shared_ptr<OptionHolder> options = project->options();
    // Full encryption wins over secure fields only: with both options on the result is 0, with
    // only the second on it is 1, with both off it is 2.
    const int text = options->boolValue(projectoptions::kStoreEncrypted)               ? 0
                     : options->boolValue(projectoptions::kSecureValuesStoreEncrypted) ? 1
                                                                                       : 2;
    setWrappedText(m_encryptionExplainedLabel, explanationText().at(text));
}

std::optional<QString> ProjectSettingsController::fileSecret() const
{
    const std::shared_ptr<Project> project = m_project.lock();
    if (!m_document || !project)
        return std::nullopt;
    // A secret provided to the document comes first; the stored one is looked up by project id
    // only when there is none.
    if (m_document->providedSecret())
        return m_document->providedSecret();
    return documentSecret(project->id()).secret;
}

void ProjectSettingsController::showEncryptionState(bool fullyEncrypted)
{
    m_secretRow.setHidden(!fullyEncrypted);
    // While the whole file is encrypted this choice makes no difference to the explanation, so the
    // box is disabled; its option keeps its value.
    m_secureFieldsOnly->setEnabled(!fullyEncrypted);
    updateEncryptionExplanation();
}

void ProjectSettingsController::toggleDocumentEncryption(bool on)
{
    const std::shared_ptr<Project> project = m_project.lock();
    if (!m_document || !project)
        return;
    // The document marks itself changed, or saves when it has a file: nothing to report here.
    const auto switched = m_document->setFullEncryption(on);
    // Read back from the options, not taken from `on`, because the switch may have failed. If
    // turning on fails, `on` is true but this is still false, so the box is unchecked again and
    // the red row appears.
    const bool fullyEncrypted = project->options()->boolValue(projectoptions::kStoreEncrypted);
    {
        const QSignalBlocker blocker(m_fullEncryption);
        m_fullEncryption->setChecked(fullyEncrypted);
    }
    if (switched) {
        m_encryptionProblemLabel->clear();
        m_problemRow.setHidden(true);
    } else {
        m_encryptionProblemLabel->setText((on ? tr("Full encryption could not be turned on. %1")
                                              : tr("Full encryption could not be turned off. %1"))
                                              .arg(documentErrorMessage(switched.error())));
        m_problemRow.setHidden(false);
    }
    // Fetched again because the switch may have created or removed the secret, and done before
    // showEncryptionState() reveals or hides its row.
    m_secretContainer->setSecret(fullyEncrypted ? fileSecret() : std::nullopt);
    showEncryptionState(fullyEncrypted);
}

void ProjectSettingsController::projectTitleDidChange(const QString &text)
{
    write(m_project, [&text](Project &project) {
        // Trimming only decides whether the title is blank: "   " is stored as "Untitled", while "
        // A " is stored with its spaces. The field itself is left as typed, so the caret does not
        // jump.
        project.options()->setString(text.trimmed().isEmpty() ? QStringLiteral("Untitled") : text,
                                     projectoptions::kTitle);
    });
}

QString ProjectSettingsController::keysTip()
{
    return tr("Document keys are created and imported in Preferences, under Keys.");
}

QString ProjectSettingsController::keyNote()
{
    return tr("Key: the chosen key is only recorded with the project and protects nothing.");
}

void ProjectSettingsController::listKeys()
{
    // The keychain may be slow or ask to be unlocked: the sheet is usable meanwhile.
    keyStoreCall(
        this,
        [] {
            // Runs apart from the widgets and captures nothing, so it must not touch the grid;
            // sorting here leaves only the filling to showKeys().
            auto listed = listDocumentKeys();
            if (listed)
                documentkeys::sortByLabel(listed.value());
            return listed;
        },
        [this](const Result<std::vector<KeyHolder>, QString> &listed) { showKeys(listed); });
}

void ProjectSettingsController::showKeys(const Result<std::vector<KeyHolder>, QString> &listed)
{
    // The project may have been released while the keys were being listed.
    const std::shared_ptr<Project> project = m_project.lock();
    if (!project)
        return;
    const QByteArray chosen =
        project->options()->value(projectoptions::kKeyHash).value_or(QByteArray());
    m_keyPopUp->clear();
    // -1 means no current item, which makes the popup show its placeholder.
    int current = -1;
    if (listed) {
        for (const KeyHolder &key : listed.value()) {
            m_keyPopUp->addItem(key.label, key.hash);
            // The hash in the tooltip tells apart keys that share a label.
            m_keyPopUp->setItemData(m_keyPopUp->count() - 1,
                                    QString::fromLatin1(key.hash.toBase64()), Qt::ToolTipRole);
            // The first match wins: with hashes A, B, B and B chosen, current becomes 1 and stays
            // there. An empty chosen hash matches nothing.
            if (current < 0 && !chosen.isEmpty() && key.hash == chosen)
                current = m_keyPopUp->count() - 1;
        }
    }
    // A key chosen before and deleted since shows as none; the option keeps its hash until
    // another key is chosen.
    m_keyPopUp->setCurrentIndex(current);
    // A failed listing adds no items, so the popup is disabled then too.
    m_keyPopUp->setEnabled(m_keyPopUp->count() > 0);
    if (!listed) {
        m_keyPopUp->setPlaceholderText(tr("The keys could not be listed"));
        m_keyPopUp->setToolTip(listed.error());
    } else {
        m_keyPopUp->setPlaceholderText(m_keyPopUp->count() > 0 ? tr("No key")
                                                               : tr("No keys in Preferences"));
        m_keyPopUp->setToolTip(keysTip());
    }
}

void ProjectSettingsController::didSelectKey(int index)
{
    const QByteArray hash = m_keyPopUp->itemData(index).toByteArray();
    // An index without an item gives an empty hash, which must not overwrite the recorded one.
    if (hash.isEmpty())
        return;
    write(m_project, [&hash](Project &project) {
        // Picking the key already recorded leaves the option untouched and returns false, for no
        // change.
        if (project.options()->value(projectoptions::kKeyHash) == hash)
            return false;
        project.options()->setValue(hash, projectoptions::kKeyHash);
        return true;
    });
}

} // namespace ulvo
