#pragma once

#include "panels/BoundGridProperties.h"
#include "panels/OptionGrid.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ulvo {

class OptionHolderButton;
class Project;
class SecretViewContainer;
class UlvoDocument;

// The grid of a project's own settings: its title, its id, how it is encrypted (with a sentence
// that explains the choice) and, while the whole file is encrypted, a box that reveals the key
// that opens the file.
//
// Title and "Secure fields only" are written into the project's options as they change and
// reported with documentEdited(). "Full encryption" goes through the document, which creates or
// reuses the project's secret, rewrites the file when it has one and removes the secret only
// once the plain file is written; when that fails the box goes back and the grid says why.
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

    void updateEncryptionExplanation();
    void toggleDocumentEncryption(bool on);
    void projectTitleDidChange(const QString &text);

private:
    // The key that opens the file: the one typed to open it, else the keychain's secret.
    std::optional<QString> fileSecret() const;
    void showEncryptionState(bool fullyEncrypted);

    QPointer<UlvoDocument> m_document;
    std::weak_ptr<Project> m_project;
    QLineEdit *m_titleField = nullptr;
    OptionHolderButton *m_secureFieldsOnly = nullptr;
    QCheckBox *m_fullEncryption = nullptr;
    QLabel *m_encryptionExplainedLabel = nullptr;
    QLabel *m_encryptionProblemLabel = nullptr;
    SecretViewContainer *m_secretContainer = nullptr;
    GridRow m_problemRow;
    GridRow m_secretRow;
};

} // namespace ulvo
