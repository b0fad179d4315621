/*
 * Builds a small dialog that creates a document key from a label and a comment. OK starts the work
 * through keyStoreCall, and `m_busy` holds from then until the result arrives, blocking a second
 * start and any dismissal. Success hands the key out by signal and closes the dialog; failure
 * shows the error and leaves the typed text in place for another try.
 */
#include "documents/ui/CreateKeyDialog.h"

#include "documents/ui/KeyStoreCall.h"
#include "panels/Labels.h"
#include "platform/theme/Fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ulvo {

CreateKeyDialog::CreateKeyDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CreateKeyController"));
    setWindowTitle(QStringLiteral("New Key"));
    setFixedSize(350, 250);

    m_label = new QLineEdit(this);
    m_label->setObjectName(QStringLiteral("keyLabelTextField"));
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("keyCommentTextView"));
    // Tab moves on to the next control instead of typing a tab into the comment.
    m_comment->setTabChangesFocus(true);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("createKeyMessage"));
    m_message->setWordWrap(true);
    // Error texts are shown as they are; a "<" in one is not read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->hide();

    auto *grid = new QGridLayout;
    const QFont titleFont = Fonts::systemFont(13);
    grid->addWidget(makeLabel(QStringLiteral("Label"), titleFont, false), 0, 0,
                    Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_label, 0, 1);
    grid->addWidget(makeLabel(QStringLiteral("Comment"), titleFont, false), 1, 0,
                    Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_comment, 1, 1);
    grid->addWidget(m_message, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 3, 1);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 10, 20, 10);
    stack->addLayout(grid);

    connect(m_ok, &QPushButton::clicked, this, &CreateKeyDialog::generateKey);
    connect(m_cancel, &QPushButton::clicked, this, &CreateKeyDialog::reject);
}

// Escape and the window's close button also end up here, so disabling Cancel would not be enough
// to keep the dialog open while a key is being made.
void CreateKeyDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void CreateKeyDialog::generateKey()
{
    if (m_busy)
        return;
    // A label of blanks only trims to nothing and is refused. The key gets the trimmed label, but
    // the comment as typed.
    const QString label = m_label->text().trimmed();
    if (label.isEmpty()) {
        showMessage(QStringLiteral("A key needs a label."));
        m_label->setFocus();
        return;
    }
    setBusy(true);
    showMessage(QStringLiteral("Creating the key…"));
    // The first function holds copies of both texts and touches no widget; the widgets are used
    // only in the second, which receives the result.
    keyStoreCall(
        this,
        [label, comment = m_comment->toPlainText()] { return createDocumentKey(label, comment); },
        [this](const Result<KeyHolder, QString> &created) {
            // Comes before the outcome is looked at, so the controls work again after a failure
            // too.
            setBusy(false);
            if (!created) {
                showMessage(created.error());
                return;
            }
            // Sent before accept(), so directly connected receivers have the key by the time the
            // dialog reports that it finished.
            emit keyCreated(created.value());
            accept();
        });
}

void CreateKeyDialog::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *control : {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_comment),
                             static_cast<QWidget *>(m_ok), static_cast<QWidget *>(m_cancel)})
        control->setEnabled(!busy);
}

void CreateKeyDialog::showMessage(const QString &message)
{
    m_message->setText(message);
    m_message->show();
}

} // namespace ulvo
