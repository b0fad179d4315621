#pragma once

#include "documents/DocumentKeyStore.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ulvo {

// The sheet in which the user creates a document key: a label, a comment, Cancel and OK. OK
// generates the key on a worker thread (the dialog stays responsive, its controls disabled),
// stores it and closes with keyCreated(); a blank label or a failed creation is shown in the
// dialog, which then stays open. While a key is being made the dialog cannot be dismissed, so a
// key is never stored behind the user's back.
class CreateKeyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateKeyDialog(QWidget *parent = nullptr);

    QLineEdit *keyLabelTextField() const { return m_label; }
    QPlainTextEdit *keyCommentTextView() const { return m_comment; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *messageLabel() const { return m_message; }

    void reject() override;

signals:
    void keyCreated(const ulvo::KeyHolder &key);

private:
    void generateKey();
    void setBusy(bool busy);
    void showMessage(const QString &message);

    QLineEdit *m_label = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_message = nullptr;
    bool m_busy = false;
};

} // namespace ulvo
