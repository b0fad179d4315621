#include "nodes/request/ui/PrivateKeyField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvo {

PrivateKeyField::PrivateKeyField(const QString &key, const QString &placeholder, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("privateKeyField"));
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("privateKeyEditor"));
    m_editor->setPlaceholderText(placeholder);
    m_editor->setPlainText(key);
    m_editor->setFixedHeight(140);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Connected after the stored text is in, so showing it writes nothing back.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
            [this] { emit keyDidChange(m_editor->toPlainText()); });

    m_mask = new QLabel(QStringLiteral("Private key hidden"));
    m_mask->setObjectName(QStringLiteral("privateKeyMask"));
    m_mask->setFixedHeight(140);
    m_mask->setAlignment(Qt::AlignCenter);
    m_mask->setFrameShape(QFrame::StyledPanel);

    m_revealButton = new QToolButton;
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setAutoRaise(true);
    connect(m_revealButton, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor, 1);
    layout->addWidget(m_mask, 1);
    layout->addWidget(m_revealButton, 0, Qt::AlignTop);
    // Nothing to hide yet: the field is open for the key.
    setRevealed(key.isEmpty());
}

QString PrivateKeyField::text() const
{
    return m_editor->toPlainText();
}

void PrivateKeyField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_editor->setVisible(revealed);
    m_mask->setVisible(!revealed);
    m_revealButton->setText(revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

} // namespace ulvo
