#pragma once

#include "documents/DocumentKeyStore.h"
#include "documents/ui/CreateKeyDialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace ulvo {

// The "Keys" preferences pane: the user's document keys in a table (sorted by label) with the
// details of the selected one, New Key… (CreateKeyDialog), Export… (a ".key" file, 0600),
// Import… (a ".key" file), Delete (after confirmation), and a form to import a pasted PEM key
// under a label. A keychain that cannot be read is shown as a message above the table, never as
// an empty list.
//
// Every keychain call and the key generation run on a worker thread; the results come back to
// the main thread, where the list is reloaded after each change. Dialogs and alerts are
// window-modal sheets of the pane, opened without blocking (the accessors give the open one).
class DocumentKeysPane : public QWidget
{
    Q_OBJECT

public:
    // The pane's identifier in the preferences window, and its title.
    static QString identifier();
    static QString title();

    explicit DocumentKeysPane(QWidget *parent = nullptr);

    // Lists the keys again; the pane does this each time it is shown and after every change.
    void reloadKeys();

    const std::vector<KeyHolder> &keys() const { return m_keys; }
    const std::optional<KeyHolder> &currentSelectedKey() const { return m_current; }

    QTableWidget *tableView() const { return m_table; }
    QTextEdit *textView() const { return m_details; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *newKeyButton() const { return m_newButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QLineEdit *keyLabelField() const { return m_pastedLabel; }
    QPlainTextEdit *keyInputTextField() const { return m_pastedKey; }
    QPushButton *importPastedButton() const { return m_importPastedButton; }
    QLabel *importMessageLabel() const { return m_importMessage; }
    CreateKeyDialog *createDialog() const { return m_createDialog; }
    QFileDialog *fileDialog() const { return m_fileDialog; }
    QMessageBox *alert() const { return m_alert; }

signals:
    // A reload finished and the table shows its outcome.
    void keysReloaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showKeys(const Result<std::vector<KeyHolder>, QString> &listed);
    void selectionChanged();
    void showDetails(const KeyHolder &key);
    void newKey();
    void exportKey();
    void importKey();
    void deleteKey();
    void importPastedKey();
    QFileDialog *openFileDialog(bool save);
    void showAlert(const QString &text, const QString &informativeText);

    QTableWidget *m_table = nullptr;
    QTextEdit *m_details = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QLineEdit *m_pastedLabel = nullptr;
    QPlainTextEdit *m_pastedKey = nullptr;
    QPushButton *m_importPastedButton = nullptr;
    QLabel *m_importMessage = nullptr;
    QPointer<CreateKeyDialog> m_createDialog;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_alert;

    std::vector<KeyHolder> m_keys;
    std::optional<KeyHolder> m_current;
    // The key to select once the list shows it (one just created or imported).
    QByteArray m_selectAfterReload;
    // Only the latest reload may fill the table; an earlier one finishing late is dropped.
    quint64 m_reloads = 0;
};

} // namespace ulvo
