#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QPushButton;
class QSplitter;

namespace ulvo {

class ManagedEditorController;
class Project;
class ProjectSettingsController;
class UlvoDocument;

// The project settings sheet of a document window: the settings grid on top, the project's
// Markdown description below it and a "Done" button. The grid writes its fields as they change;
// the description is stored when the sheet closes, by "Done", Escape or the window's close
// button alike, so nothing typed here is lost to an autosave, and only when the user changed it:
// opened and closed untouched, the sheet leaves the stored bytes as they are, also CR LF or CR
// breaks (shown as LF) and bytes that are not UTF-8 (shown as no description). Every change is
// reported with documentEdited(). Open it window-modal over the document window with open(); it
// deletes itself when closed. Main thread only.
class ProjectSettingsSplitController : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectSettingsSplitController(UlvoDocument *document, QWidget *parent = nullptr);
    ~ProjectSettingsSplitController() override;

    QSplitter *split() const { return m_split; }
    ProjectSettingsController *gridController() const { return m_gridController; }
    ManagedEditorController *editorController() const { return m_editorController; }
    QPushButton *doneButton() const { return m_doneButton; }

    // Stores the description and closes the sheet.
    void save();
    // Escape and the close button keep what was typed, as "Done" does.
    void reject() override;

signals:
    // The sheet changed the project: the document is marked changed.
    void documentEdited();

private:
    std::weak_ptr<Project> m_project;
    QSplitter *m_split = nullptr;
    ProjectSettingsController *m_gridController = nullptr;
    ManagedEditorController *m_editorController = nullptr;
    QPushButton *m_doneButton = nullptr;
    // The description as the editor gave it back when it was shown: what no edit looks like.
    QString m_loadedDescription;
    bool m_saved = false;
};

} // namespace ulvo
