#pragma once

#include "base/Result.h"
#include "documents/DocumentKeyStore.h"
#include "panels/BoundGridProperties.h"
#include "panels/OptionGrid.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ulvo {

class OptionHolderButton;
class Project;
class SecretViewContainer;
class UlvoDocument;

// The grid of a project's own settings: its title, its id, how it is encrypted (with a sentence
// that explains the choice), while the whole file is encrypted, a box that reveals the key that
// opens the file, and the document key chosen for the project.
//
// Title and "Secure fields only" are written into the project's options as they change and
// reported with documentEdited(). "Full encryption" goes through the document, which creates or
// reuses the project's secret, rewrites the file when it has one and removes the secret only
// once the plain file is written; when that fails the box goes back and the grid says why.
// The "Key" popup lists the document keys of the keychain (made in Preferences, read off the main
// thread when the grid is built) and stores the hash of the one chosen; nothing reads it, so a
// line under the scrolled rows, always in view, says that the key protects nothing.
// Main thread only.
class ProjectSettingsController : public BoundGridProperties
{
    Q_OBJECT

public:
    explicit ProjectSettingsController(UlvoDocument *document, QWidget *parent = nullptr);
    ~ProjectSettingsController() override;

    // The grid shows the project of its document and nothing else.
    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;

    static const QStringList &explanationText();

    QLineEdit *titleField() const { return m_titleField; }
    OptionHolderButton *secureFieldsOnlyBox() const { return m_secureFieldsOnly; }
    QCheckBox *fullEncryptionBox() const { return m_fullEncryption; }
    QLabel *encryptionExplainedLabel() const { return m_encryptionExplainedLabel; }
    // Why the last switch of full encryption failed; hidden when it did not.
    QLabel *encryptionProblemLabel() const { return m_encryptionProblemLabel; }
    SecretViewContainer *secretContainer() const { return m_secretContainer; }
    // Enabled once the keys are listed, when there is one; each item's data is the key's hash.
    // Its tooltip says where keys come from, or why they could not be listed.
    QComboBox *keyPopUp() const { return m_keyPopUp; }
    static QString keysTip();
    // The line under the grid: the chosen key is only recorded with the project.
    static QString keyNote();

    void updateEncryptionExplanation();
    void toggleDocumentEncryption(bool on);
    void projectTitleDidChange(const QString &text);
    // Stores the hash of the key of item `index` of the key popup.
    void didSelectKey(int index);

private:
    // The key that opens the file: the one typed to open it, else the keychain's secret.
    std::optional<QString> fileSecret() const;
    void showEncryptionState(bool fullyEncrypted);
    void listKeys();
    void showKeys(const Result<std::vector<KeyHolder>, QString> &listed);

    QPointer<UlvoDocument> m_document;
    std::weak_ptr<Project> m_project;
    QLineEdit *m_titleField = nullptr;
    OptionHolderButton *m_secureFieldsOnly = nullptr;
    QCheckBox *m_fullEncryption = nullptr;
    QLabel *m_encryptionExplainedLabel = nullptr;
    QLabel *m_encryptionProblemLabel = nullptr;
    SecretViewContainer *m_secretContainer = nullptr;
    QComboBox *m_keyPopUp = nullptr;
    GridRow m_problemRow;
    GridRow m_secretRow;
};

} // namespace ulvo
