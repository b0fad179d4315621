#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace ulvo {

class ManagedEditorController;
class Project;

// The form of the snippet editor: the "Snippet" title above the name and keyword fields.
class SnippetEditGridProperties : public QWidget
{
    Q_OBJECT

public:
    explicit SnippetEditGridProperties(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *keywordField() const { return m_keywordField; }
    QLabel *titleText() const { return m_titleText; }

private:
    QLineEdit *m_nameField;
    QLineEdit *m_keywordField;
    QLabel *m_titleText;
};

// The sheet in which the user names, describes and tags a snippet and saves it to the snippets
// folder. Made for a new snippet with the nodes to save as `buffer` and no `url`, or for an
// existing one with its file's path and the project read from it (`forFile`). Save refuses an
// empty name silently; a save that fails keeps the sheet open and says why under the buttons.
// Main thread only.
class SnippetEditController : public QDialog
{
    Q_OBJECT

public:
    // `snippet` is the edited snippet's project (the same object as `buffer`), or none for a new
    // snippet; `snippetsFolder` is where the file is written.
    SnippetEditController(std::shared_ptr<Project> buffer, QString url,
                          std::shared_ptr<Project> snippet, QString snippetsFolder,
                          QWidget *parent = nullptr);
    ~SnippetEditController() override;

    // The editor of the snippet file at `path`, or none (with `error` set) when it cannot be read.
    static SnippetEditController *forFile(const QString &path, const QString &snippetsFolder,
                                          QWidget *parent, QString *error = nullptr);

    QSplitter *split() const { return m_split; }
    SnippetEditGridProperties *gridController() const { return m_gridController; }
    ManagedEditorController *editorController() const { return m_editorController; }
    const QString &url() const { return m_url; }
    // Why the last save failed; empty after a successful one.
    QLabel *saveError() const { return m_saveError; }

    void save();
    void cancel();

signals:
    // The snippet file at `path` was written.
    void saved(const QString &path);

private:
    std::shared_ptr<Project> m_buffer;
    QString m_url;
    std::shared_ptr<Project> m_snippet;
    QString m_snippetsFolder;
    QSplitter *m_split;
    SnippetEditGridProperties *m_gridController;
    ManagedEditorController *m_editorController;
    QLabel *m_saveError;
};

} // namespace ulvo
