#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace ulvo {

// A multi-line field for a private key that stays masked on screen: a stored key shows as a
// placeholder until the user asks to see it with Show (an empty field is open for typing or
// pasting). Every edit is announced with keyDidChange(); the field stores nothing itself.
class PrivateKeyField : public QWidget
{
    Q_OBJECT

public:
    PrivateKeyField(const QString &key, const QString &placeholder, QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QToolButton *revealButton() const { return m_revealButton; }
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);

signals:
    void keyDidChange(const QString &key);

private:
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_mask = nullptr;
    QToolButton *m_revealButton = nullptr;
    bool m_revealed = false;
};

} // namespace ulvo
