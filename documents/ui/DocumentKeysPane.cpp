#include "documents/ui/DocumentKeysPane.h"

#include "base/AtomicFile.h"
#include "documents/ui/CreateKeyDialog.h"
#include "documents/ui/KeyStoreCall.h"
#include "panels/Labels.h"
#include "panels/LineSeparator.h"
#include "panels/OptionGrid.h"
#include "platform/crypto/Wipe.h"
#include "platform/theme/Fonts.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ulvo {
namespace {

enum Column { labelColumn, hashColumn };

// A message box that shows its texts as they are: a key's label or a file's name that looks like
// markup is not rendered as such.
QMessageBox *makeMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                            const QString &informativeText)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    return box;
}

QPushButton *makeButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

QString DocumentKeysPane::identifier()
{
    return QStringLiteral("documentKeys");
}

QString DocumentKeysPane::title()
{
    return QStringLiteral("Keys");
}

DocumentKeysPane::DocumentKeysPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(identifier());
    setWindowTitle(title());

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("keysStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("Hash")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->horizontalHeader()->setSectionResizeMode(labelColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(hashColumn, QHeaderView::Stretch);
    m_table->setMinimumWidth(260);

    m_details = new QTextEdit(this);
    m_details->setObjectName(QStringLiteral("textView"));
    m_details->setReadOnly(true);
    m_details->setMinimumWidth(220);

    m_newButton = makeButton(QStringLiteral("New Key…"), QStringLiteral("newKeyButton"), this);
    m_exportButton = makeButton(QStringLiteral("Export…"), QStringLiteral("exportButton"), this);
    m_importButton = makeButton(QStringLiteral("Import…"), QStringLiteral("importButton"), this);
    m_deleteButton = makeButton(QStringLiteral("Delete"), QStringLiteral("deleteButton"), this);
    m_exportButton->setEnabled(false);
    m_deleteButton->setEnabled(false);

    auto *keysRow = new QHBoxLayout;
    keysRow->addWidget(m_table, 3);
    keysRow->addWidget(m_details, 2);
    auto *actions = new QHBoxLayout;
    for (QPushButton *button : {m_newButton, m_exportButton, m_importButton, m_deleteButton})
        actions->addWidget(button);
    actions->addStretch();

    m_pastedLabel = new QLineEdit(this);
    m_pastedLabel->setObjectName(QStringLiteral("keyLabelField"));
    m_pastedKey = new QPlainTextEdit(this);
    m_pastedKey->setObjectName(QStringLiteral("keyInputTextField"));
    m_pastedKey->setPlaceholderText(
        QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----"));
    m_pastedKey->setFixedHeight(140);
    m_pastedKey->setTabChangesFocus(true);
    m_pastedKey->setFont(Fonts::codeFont(11));
    m_importPastedButton =
        makeButton(QStringLiteral("Import"), QStringLiteral("importPastedButton"), this);
    m_importMessage = new QLabel(this);
    m_importMessage->setObjectName(QStringLiteral("importMessage"));
    m_importMessage->setWordWrap(true);
    m_importMessage->setTextFormat(Qt::PlainText);
    m_importMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *importGrid = new OptionGrid(this);
    importGrid->addRow(QStringLiteral("Key label"), m_pastedLabel);
    importGrid->addRow(QStringLiteral("Key Contents"), m_pastedKey);
    auto *importRow = new QWidget(this);
    auto *importRowLayout = new QHBoxLayout(importRow);
    importRowLayout->setContentsMargins(0, 0, 0, 0);
    importRowLayout->addWidget(m_importPastedButton);
    importRowLayout->addWidget(m_importMessage, 1);
    importGrid->addRow(QString(), importRow);

    auto *explanation =
        makeLabel(QStringLiteral("Ulvo document keys are stored in the keychain of your system. "
                                 "Import new keys here so Ulvo can find them"),
                  Fonts::systemFont(12), true);
    explanation->setWordWrap(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 10, 20, 10);
    stack->addWidget(m_status);
    stack->addLayout(keysRow, 1);
    stack->addLayout(actions);
    stack->addWidget(new LineSeparator(this));
    stack->addWidget(makeLabel(QStringLiteral("Import a key"),
                               Fonts::systemFont(12, Fonts::Weight::SemiBold), true));
    stack->addWidget(explanation);
    stack->addWidget(importGrid);

    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            &DocumentKeysPane::selectionChanged);
    connect(m_newButton, &QPushButton::clicked, this, &DocumentKeysPane::newKey);
    connect(m_exportButton, &QPushButton::clicked, this, &DocumentKeysPane::exportKey);
    connect(m_importButton, &QPushButton::clicked, this, &DocumentKeysPane::importKey);
    connect(m_deleteButton, &QPushButton::clicked, this, &DocumentKeysPane::deleteKey);
    connect(m_importPastedButton, &QPushButton::clicked, this, &DocumentKeysPane::importPastedKey);
}

void DocumentKeysPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the pane is opened it lists the keys afresh: a keyring unlocked meanwhile, or
    // keys changed by another program, show without any further step.
    if (!event->spontaneous())
        reloadKeys();
}

void DocumentKeysPane::reloadKeys()
{
    const quint64 reload = ++m_reloads;
    keyStoreCall(
        this,
        [] {
            auto listed = listDocumentKeys();
            if (listed)
                documentkeys::sortByLabel(listed.value());
            return listed;
        },
        [this, reload](const Result<std::vector<KeyHolder>, QString> &listed) {
            if (reload == m_reloads)
                showKeys(listed);
        });
}

void DocumentKeysPane::showKeys(const Result<std::vector<KeyHolder>, QString> &listed)
{
    // The key shown before stays selected when it is still listed.
    const QByteArray select = !m_selectAfterReload.isEmpty()
                                  ? m_selectAfterReload
                                  : (m_current ? m_current->hash : QByteArray());
    m_selectAfterReload.clear();

    const QSignalBlocker blocker(m_table);
    m_table->clearSelection();
    m_keys = listed ? listed.value() : std::vector<KeyHolder>{};
    m_status->setText(listed ? QString() : listed.error());
    m_status->setVisible(!listed);
    m_table->setEnabled(listed.ok());
    m_table->setRowCount(int(m_keys.size()));
    int selectedRow = -1;
    for (int row = 0; row < int(m_keys.size()); ++row) {
        const KeyHolder &key = m_keys[size_t(row)];
        m_table->setItem(row, labelColumn, new QTableWidgetItem(key.label));
        m_table->setItem(row, hashColumn,
                         new QTableWidgetItem(QString::fromLatin1(key.hash.toBase64())));
        if (key.hash == select && selectedRow < 0)
            selectedRow = row;
    }
    if (selectedRow >= 0)
        m_table->selectRow(selectedRow);
    selectionChanged();
    emit keysReloaded();
}

void DocumentKeysPane::selectionChanged()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // The selected row indexes `m_keys` only while it lies inside it.
    if (rows.size() == 1 && rows.front().row() >= 0 && size_t(rows.front().row()) < m_keys.size()) {
        m_current = m_keys[size_t(rows.front().row())];
        showDetails(*m_current);
    } else {
        m_current.reset();
        m_details->clear();
    }
    m_exportButton->setEnabled(m_current.has_value());
    m_deleteButton->setEnabled(m_current.has_value());
}

void DocumentKeysPane::showDetails(const KeyHolder &key)
{
    m_details->clear();
    QTextCursor cursor(m_details->document());
    const QTextCharFormat body = cursor.charFormat();
    QTextCharFormat heading = body;
    heading.setFont(Fonts::systemFont(14, Fonts::Weight::SemiBold));
    const std::pair<QString, QString> sections[] = {
        {QStringLiteral("Label"), key.label},
        {QStringLiteral("Hash"), QString::fromLatin1(key.hash.toBase64())},
        {QStringLiteral("Created at"), documentkeys::createdAtText(key.createdAt)},
        {QStringLiteral("Comment"), key.comment.value_or(QStringLiteral("-"))},
    };
    for (const auto &[title, value] : sections) {
        cursor.insertText(QStringLiteral("\n"), body);
        cursor.insertText(title, heading);
        cursor.insertText(QStringLiteral("\n") + value + QStringLiteral("\n"), body);
    }
}

void DocumentKeysPane::newKey()
{
    auto *dialog = new CreateKeyDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &CreateKeyDialog::keyCreated, this,
            [this](const KeyHolder &key) { m_selectAfterReload = key.hash; });
    connect(dialog, &QDialog::finished, this, &DocumentKeysPane::reloadKeys);
    m_createDialog = dialog;
    dialog->open();
}

QFileDialog *DocumentKeysPane::openFileDialog(bool save)
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setNameFilters({QStringLiteral("Key files (*.key)"), QStringLiteral("All files (*)")});
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowTitle(QStringLiteral("Export Key"));
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setOption(QFileDialog::ReadOnly);
        dialog->setWindowTitle(QStringLiteral("Import Key"));
    }
    m_fileDialog = dialog;
    return dialog;
}

void DocumentKeysPane::exportKey()
{
    if (!m_current)
        return;
    const KeyHolder key = *m_current;
    QFileDialog *dialog = openFileDialog(true);
    dialog->selectFile(documentkeys::proposedFileName(key.label));
    connect(dialog, &QFileDialog::finished, this, [this, dialog, hash = key.hash](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        // The key is read from the keychain only now, and its bytes live no longer than the
        // write.
        keyStoreCall(
            this,
            [hash, path = files.front()]() -> Result<void, QString> {
                const auto exported = makeExportableKey(hash);
                if (!exported)
                    return exported.error();
                QByteArray bytes = encodeKeyFile(exported.value());
                const WipeUnlessKept wipeBytes(bytes);
                return writeFileAtomically(path, bytes, 0600);
            },
            [this](const Result<void, QString> &written) {
                if (!written)
                    showAlert(QStringLiteral("Key could not be exported"), written.error());
            });
    });
    dialog->open();
}

void DocumentKeysPane::importKey()
{
    QFileDialog *dialog = openFileDialog(false);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        keyStoreCall(
            this, [path = files.front()] { return importKeyFile(path); },
            [this](const Result<KeyHolder, QString> &imported) {
                if (!imported) {
                    showAlert(QStringLiteral("Key could not be imported"), imported.error());
                    return;
                }
                m_selectAfterReload = imported.value().hash;
                reloadKeys();
            });
    });
    dialog->open();
}

void DocumentKeysPane::deleteKey()
{
    if (!m_current)
        return;
    const KeyHolder key = *m_current;
    QMessageBox *confirm = makeMessageBox(
        this, QMessageBox::Critical, QStringLiteral("Delete key '%1'").arg(key.label),
        QStringLiteral("Are you sure you want to delete this key? Documents encrypted with this "
                       "key will no longer be accessible!"));
    confirm->addButton(QMessageBox::Cancel);
    QPushButton *ok = confirm->addButton(QMessageBox::Ok);
    confirm->setDefaultButton(QMessageBox::Cancel);
    connect(confirm, &QMessageBox::finished, this, [this, confirm, ok, hash = key.hash] {
        if (confirm->clickedButton() != ok)
            return;
        keyStoreCall(
            this, [hash] { return deleteDocumentKey(hash); },
            [this](const Result<void, QString> &deleted) {
                if (!deleted)
                    showAlert(QStringLiteral("Key could not be deleted"), deleted.error());
                reloadKeys();
            });
    });
    m_alert = confirm;
    confirm->open();
}

void DocumentKeysPane::importPastedKey()
{
    m_importPastedButton->setEnabled(false);
    m_importMessage->clear();
    keyStoreCall(
        this,
        [pem = m_pastedKey->toPlainText(), label = m_pastedLabel->text()] {
            return importPemKey(pem, label);
        },
        [this](const Result<KeyHolder, QString> &imported) {
            m_importPastedButton->setEnabled(true);
            if (!imported) {
                m_importMessage->setText(imported.error());
                return;
            }
            m_importMessage->setText(
                QStringLiteral("Imported the key '%1'.").arg(imported.value().label));
            // The key is in the keychain now; the pasted copy need not stay on screen.
            m_pastedKey->clear();
            m_selectAfterReload = imported.value().hash;
            reloadKeys();
        });
}

void DocumentKeysPane::showAlert(const QString &text, const QString &informativeText)
{
    QMessageBox *box = makeMessageBox(this, QMessageBox::Warning, text, informativeText);
    box->addButton(QMessageBox::Ok);
    m_alert = box;
    box->open();
}

} // namespace ulvo
