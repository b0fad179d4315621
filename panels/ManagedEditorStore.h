#pragma once

#include "records/Document.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace ulvo {

class ManagedEditorController;

// Stores what the user edits in a panel's full editor into the node it shows, as they edit, so
// the document is marked edited and autosave and crash recovery keep the text without waiting
// for the panel to be hidden. Typing is stored once it pauses (building the document of a large
// text at every keystroke would stall the typing); a change made in the toolbar (language,
// encoding, line ending, flags) is stored at once. The panel's commitEdits() calls flush(), so
// what typing left pending is stored before a run, a save, a hide, a switch to another node and
// the window's close. load() shows a stored document and stores nothing: showing a node never
// marks its document edited.
//
// `store` is given the editor's document and writes it through the panel's write(), which
// reports documentEdited(); it compares with what the node holds (sameContent()) and writes
// nothing when they agree, so storing again what the pause stored reports nothing twice, and a
// panel opened and left untouched writes nothing.
//
//     m_store = new ManagedEditorStore(m_editor, [this](const Document &edited) {
//         m_grid->write(m_property, [&](ScriptNodeProperty &property) {
//             if (ManagedEditorStore::sameContent(edited, property.value().script))
//                 return false;
//             ...
//         });
//     });
//     m_store->load(property->value().script);   // in inspect()
//     m_store->flush();                          // in commitEdits()
//
// The store is a child of the editor and goes with it. Main thread only.
class ManagedEditorStore : public QObject
{
    Q_OBJECT

public:
    using Store = std::function<void(const Document &edited)>;

    // How long typing pauses before the text is stored.
    static constexpr int typingPauseMs = 250;

    ManagedEditorStore(ManagedEditorController *editor, Store store);
    ~ManagedEditorStore() override;

    // Whether the editor's document `edited` holds what the node's `stored` holds. The caret's
    // place is no edit, and neither are line breaks: the editor keeps LF and gives its text back
    // with every break in the document's line ending, so a stored body whose breaks differ from
    // it (a run's result with a server's CR LF, a lone CR, a mix) is the same text once both
    // are written with that ending.
    static bool sameContent(const Document &edited, const Document &stored);
    // The same comparison for a text alone: whether `edited`, as an editor or a field gives it
    // back, holds `stored`, line breaks aside. Every control that shows stored text in the text
    // system (which keeps LF) and stores on leaving asks this first, so showing a text with CR
    // LF or lone CR breaks and leaving it untouched writes nothing.
    static bool sameText(const QString &edited, const QString &stored);

    // Shows `document` in the editor without storing it.
    void load(const Document &document);
    // Stores the editor's document now, whether or not typing has paused.
    void flush();
    // Whether typed text waits for the pause to be stored.
    bool isPending() const { return m_typingPause.isActive(); }
    // Forgets that typed text waits to be stored; the editor keeps showing it.
    void dropPending() { m_typingPause.stop(); }

private:
    QPointer<ManagedEditorController> m_editor;
    Store m_store;
    QTimer m_typingPause;
    bool m_loading = false;
};

} // namespace ulvo
