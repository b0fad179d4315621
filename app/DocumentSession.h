#pragma once

#include "documents/UlvoDocument.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace ulvo {

class MainWindowController;

// One open document of the application: the headless document (project, key, file, change
// count), its undo stack and its window, which it builds and which dies with it. It saves on
// request and, for a document that has a file, autosaves in place a moment after every change;
// an untitled document with changes asks before it closes. Saving writes atomically, so a failed
// save keeps both the old file and the edits, and says so. Main thread only.
class DocumentSession : public QObject
{
    Q_OBJECT

public:
    // How long after a change an autosave writes the document's file.
    static constexpr int kAutosaveDelayMs = 5000;

    explicit DocumentSession(std::unique_ptr<UlvoDocument> document, QObject *parent = nullptr);
    ~DocumentSession() override;

    UlvoDocument &document() const { return *m_document; }
    MainWindowController *window() const { return m_window; }
    QUndoStack &undoStack() { return m_undoStack; }

    // Saves to the document's file, or asks where for an untitled document. False when nothing
    // was written (cancelled, or failed: then the user has been told why).
    bool save();
    bool saveAs(const QString &path = {});
    // Writes a document with a file and unsaved changes, without asking.
    void autosave();
    // Whether the window may close: an untitled document with changes asks to save them; a
    // document with a file saves its changes first.
    bool shouldClose();

    // The title the window shows: the project's title option, else the file's name, else the
    // name an untitled document was given (an example's), else "Untitled".
    QString displayName() const;
    void setUntitledName(const QString &name);

signals:
    void savedTo(const QString &path);
    void closed();

private:
    void documentChanged();
    void updateTitle();
    bool write(const QString &path);

    std::unique_ptr<UlvoDocument> m_document;
    QUndoStack m_undoStack;
    QPointer<MainWindowController> m_window;
    QTimer m_autosaveTimer;
    QString m_untitledName;
};

} // namespace ulvo
