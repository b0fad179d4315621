/*
 * Builds the dialog for a project key and turns its outcome into the answer the document
 * controller asks for. KeyPrompt creates a new dialog for each question, presets the check box
 * from the caller, runs it and reads both fields after it is accepted; storing the key is left to
 * the caller.
 */
#include "app/KeyPromptDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ulvo {

KeyPromptDialog::KeyPromptDialog(QWidget *parent)
    : QDialog(parent), m_keyField(new QLineEdit(this)),
      m_saveInKeychain(new QCheckBox(tr("Save in keychain"), this))
{
    setObjectName(QStringLiteral("keyPrompt"));
    setWindowTitle(tr("Unable to open project"));
    auto *title = new QLabel(tr("Unable to open project"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *text =
        new QLabel(tr("This project is encrypted and can't be opened without its key"), this);
    text->setWordWrap(true);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(tr("Enter project key"));
    m_keyField->setFixedSize(200, 24);
    m_saveInKeychain->setObjectName(QStringLiteral("saveInKeychain"));

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    // Return in the key field presses this button.
    ok->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(m_keyField);
    layout->addWidget(m_saveInKeychain);
    layout->addWidget(buttons);
}

std::optional<ProjectKeyPrompt::Answer> KeyPrompt::promptForProjectKey(const QString &,
                                                                       bool saveInKeychain)
{
    // Without an active window the parent is null and the dialog stands by itself. It lives on the
    // stack, so the typed text is copied out before it goes.
    KeyPromptDialog dialog(QApplication::activeWindow());
    dialog.saveInKeychain()->setChecked(saveInKeychain);
    // Cancel, Escape and closing the window all give no answer. OK on an empty field does give
    // one, with an empty key, which is a different result.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Answer{dialog.keyField()->text(), dialog.saveInKeychain()->isChecked()};
}

} // namespace ulvo
