/*
 * Turns edits in the full editor into calls of the store callback. A text change restarts a
 * single-shot timer and a toolbar change goes straight to flush(); the timer ends in flush() too,
 * which hands over the editor's whole current document. load() goes the other way, with m_loading
 * set so that the signals it sets off store nothing.
 */
#include "panels/ManagedEditorStore.h"

// The controller's inline accessors need its views complete.
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "records/DocumentLineEnding.h"

namespace ulvo {

ManagedEditorStore::ManagedEditorStore(ManagedEditorController *editor, Store store)
    : QObject(editor), m_editor(editor), m_store(std::move(store))
{
    // A child by name, so a wait for the pause can be seen from outside.
    m_typingPause.setParent(this);
    m_typingPause.setObjectName(QStringLiteral("typingPause"));
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(typingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &ManagedEditorStore::flush);

    connect(editor->textView(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_typingPause.start();
    });
    // Connected after the editor's own handlers, so it has taken each change when it is stored.
    ManagedEditorToolbar *toolbar = editor->toolbar();
    connect(toolbar, &ManagedEditorToolbar::languageChanged, this, &ManagedEditorStore::flush);
    connect(toolbar, &ManagedEditorToolbar::encodingChanged, this, &ManagedEditorStore::flush);
    connect(toolbar, &ManagedEditorToolbar::lineEndingChanged, this, &ManagedEditorStore::flush);
    connect(toolbar, &ManagedEditorToolbar::flagsChanged, this, &ManagedEditorStore::flush);
}

ManagedEditorStore::~ManagedEditorStore() = default;

bool ManagedEditorStore::sameContent(const Document &edited, const Document &stored)
{
    return edited.language == stored.language && edited.encoding == stored.encoding &&
           edited.flags == stored.flags && edited.lineEnding == stored.lineEnding &&
           sameText(edited.body, stored.body);
}

bool ManagedEditorStore::sameText(const QString &edited, const QString &stored)
{
    // The plain comparison comes first, so equal texts need no normalized copies. "a", CR LF, "b"
    // against "a", LF, "b" fails it but agrees once both are written with LF.
    return edited == stored || normalizeLineBreaks(edited, DocumentLineEnding::LF) ==
                                   normalizeLineBreaks(stored, DocumentLineEnding::LF);
}

void ManagedEditorStore::load(const Document &document)
{
    if (!m_editor)
        return;
    // Typing still pending is dropped here, not stored, so a caller that wants it kept calls
    // flush() first.
    m_typingPause.stop();
    m_loading = true;
    m_editor->load(document);
    m_loading = false;
}

void ManagedEditorStore::flush()
{
    // Stopped before the checks, so a flush from the toolbar also covers pending typing and the
    // timer does not store it again.
    m_typingPause.stop();
    if (m_loading || !m_editor)
        return;
    m_store(m_editor->currentDocument());
}

} // namespace ulvo
