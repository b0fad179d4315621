#pragma once

#include "documents/UlvoDocumentController.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace ulvo {

// The alert that asks for an encrypted project's key: "Unable to open project", a secure field
// and a "Save in keychain" check box. Modal on the main thread.
class KeyPromptDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KeyPromptDialog(QWidget *parent = nullptr);

    QLineEdit *keyField() const { return m_keyField; }
    QCheckBox *saveInKeychain() const { return m_saveInKeychain; }

private:
    QLineEdit *m_keyField;
    QCheckBox *m_saveInKeychain;
};

// The document controller's prompt, answered by the dialog above.
class KeyPrompt final : public ProjectKeyPrompt
{
public:
    std::optional<Answer> promptForProjectKey(const QString &projectId,
                                              bool saveInKeychain) override;
};

} // namespace ulvo
