#pragma once

#include "picker/PickerSelectItem.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMimeData;
class QTextBrowser;
class QToolButton;

namespace ulvo {

class DocPagePresenter;
class DocSitemap;
class KBNScollectionView;
class PickerCatTypeTag;
class PickerListModel;

// The content of the node picker: a filter field over the list of node kinds and snippets, and
// beside it the selected entry's documentation page (a kind) or description (a snippet).
//
// The field filters at every keystroke; Up and Down move the selection from the field (wrapping
// at either end) and Return, from the field or the list, adds the selected entry to the canvas
// of the picker's own document, named by `targetDocument` (its project's transient id). The
// picker stays open and keeps its selection, so several entries can be added in a row. Entries
// can also be dragged onto a canvas.
//
// Snippets are listed by a provider. A selected snippet's description is read again from its
// file in the snippets folder the shell names; a file gone or damaged since the list was made
// shows no description and cannot be edited or deleted. Editing calls out through the handler
// the shell sets; deleting asks (`SnippetDeleteConfirmation`) and removes the file from the
// snippets folder. Main thread only.
class NodePickerCollectionController : public QWidget
{
    Q_OBJECT

public:
    using SnippetProvider = std::function<QList<PickerSnippet>()>;
    using SnippetHandler = std::function<void(const PickerSnippet &)>;

    explicit NodePickerCollectionController(QString targetDocument, QWidget *parent = nullptr);
    ~NodePickerCollectionController() override;

    // Where snippets are listed from; the list is rebuilt at once.
    void setSnippetProvider(SnippetProvider provider);
    // Called with the selected snippet by the edit button.
    void setSnippetEditor(SnippetHandler editor) { m_editSnippet = std::move(editor); }
    // The folder whose files the listed snippets are: read when one is selected, removed when
    // one is deleted.
    void setSnippetsFolder(const QString &folder) { m_snippetsFolder = folder; }

    // Rebuilds the entries from the kinds and the provider; every entry passes the filter again
    // (the field keeps its text). The view is not reloaded.
    void buildPickerItems();
    const QList<PickerSelectItem> &items() const { return m_items; }
    const QList<PickerSelectItem> &filteredItems() const;

    // The selected entry's position in the filtered list, or -1.
    int selectedItemIndex() const;
    void selectNextItem();
    void selectPreviousItem();
    // Adds the selected entry to the picker's document; nothing without a selection.
    void confirmSelection();
    // The selected entry as drag data for a canvas, the pointer `hotSpot` from the image's
    // corner; none without a selection.
    std::unique_ptr<QMimeData> dragMimeData(const QPoint &hotSpot) const;

    // After the snippet editor saved a snippet opened from here: the entry with its file shows
    // the saved name, description and keywords, selected.
    void updateSnippetItem(const PickerSnippet &snippet);
    void editSnippet();
    // Asks (a window-modal alert), then removes the snippet's file and lists again what the
    // filter passes, with nothing selected and nothing beside the list but the instructions.
    void deleteSnippetClicked();
    // A link clicked in the description: a documentation link to a listed node kind selects it;
    // web and mail links open outside; anything else does nothing.
    bool followLink(const QString &target);

    QLineEdit *filterTextField() const { return m_filterTextField; }
    KBNScollectionView *collectionView() const { return m_collectionView; }
    QTextBrowser *descriptionTextView() const { return m_descriptionTextView; }
    QLabel *instructionView() const { return m_instructionView; }
    QToolButton *filterImageButton() const { return m_filterImageButton; }
    QWidget *snippetEditControls() const { return m_snippetEditControls; }
    PickerCatTypeTag *pickerCatTag() const { return m_pickerCatTag; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the entries that pass `text`; answers the position of the best match, or -1.
    int applyFilter(const QString &text);
    void filterTextDidChange(const QString &text);
    void select(int position);
    void showSelection();
    void showSnippetControls(bool isSnippet, bool editable);
    std::optional<PickerSelectItem> selectedItem() const;
    // The selected snippet when its file still reads as a snippet, with the texts stored there.
    std::optional<PickerSelectItem> selectedReadableSnippet() const;
    void snippetDeleted();
    void buildSnippetEditControls();

    const QString m_targetDocument;
    const DocSitemap &m_sitemap;
    SnippetProvider m_snippetProvider;
    SnippetHandler m_editSnippet;
    QString m_snippetsFolder;
    QList<PickerSelectItem> m_items;

    QLineEdit *m_filterTextField;
    QToolButton *m_filterImageButton;
    QWidget *m_nodeListBackground;
    KBNScollectionView *m_collectionView;
    PickerListModel *m_model;
    QTextBrowser *m_descriptionTextView;
    QLabel *m_instructionView;
    QWidget *m_snippetEditControls;
    QToolButton *m_editButton;
    QToolButton *m_deleteButton;
    PickerCatTypeTag *m_pickerCatTag;
    DocPagePresenter *m_descriptionPresenter;
    // The description shows a kind's page or a snippet's own text, which is outside text.
    bool m_descriptionIsPage = true;
};

} // namespace ulvo
