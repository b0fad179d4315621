/*
 * Runs the node picker: a filter field above a list on the left, and the chosen entry's
 * description on the right. The full list is kept in m_items, while the model holds the filtered
 * part that is shown. Typing filters the full list into the model and chooses the best match, and
 * the change of selection then fills the description side. Entries are addressed by their position
 * among the shown entries, which the model translates to and from list rows. Return and dragging
 * both act on the selected entry, and editing or deleting a snippet first reads its file again.
 */
#include "picker/NodePickerCollectionController.h"

#include "canvas/CanvasDragData.h"
#include "canvas/SnippetDeleteConfirmation.h"
#include "documents/SnippetStore.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "output/docs/DocLinks.h"
#include "output/docs/DocPagePresenter.h"
#include "output/docs/DocSitemap.h"
#include "picker/KBNScollectionView.h"
#include "picker/PickerCatTypeTag.h"
#include "picker/PickerItemDelegate.h"
#include "picker/PickerListModel.h"
#include "platform/markdown/LinkPolicy.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace; a static library's resources are only
// there once initialised.
static void initPickerResources()
{
    Q_INIT_RESOURCE(picker);
}

namespace ulvo {

namespace {

// The button is made without a parent; the layout it is added to gives it one.
QToolButton *imageButton(const QString &objectName, const QString &image, const QString &tip)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(QIcon(QPixmap::fromImage(NamedImages::image(image))));
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setToolTip(tip);
    return button;
}

} // namespace

// Most child widgets start without a parent and are adopted when the layouts are installed. The
// snippet controls must be built before the description column, which places them, and the model
// must be set before the selection is watched.
NodePickerCollectionController::NodePickerCollectionController(QString targetDocument,
                                                               QWidget *parent)
    : QWidget(parent), m_targetDocument(std::move(targetDocument)), m_sitemap(DocSitemap::shared()),
      m_filterTextField(new QLineEdit), m_filterImageButton(new QToolButton),
      m_nodeListBackground(new QWidget), m_collectionView(new KBNScollectionView),
      m_model(new PickerListModel(this)), m_descriptionTextView(new QTextBrowser),
      m_instructionView(new QLabel)
{
    // The description view shows what the presenter gives it; the presenter lives as long.
    m_descriptionPresenter = new DocPagePresenter(m_descriptionTextView, 4, m_descriptionTextView);
    initPickerResources();
    setObjectName(QStringLiteral("nodePickerCollectionController"));

    m_collectionView->setModel(m_model);
    m_collectionView->setItemDelegate(new PickerItemDelegate(m_collectionView));
    m_collectionView->setPicker(this);
    // Setting a model gives the view a new selection model, so this connection has to come after
    // setModel. An emptied selection is ignored here: the description stays as it was unless the
    // code that cleared the selection resets it.
    connect(m_collectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                if (m_collectionView->selectionModel()->hasSelection())
                    showSelection();
            });

    m_filterImageButton->setObjectName(QStringLiteral("filterImageButton"));
    m_filterImageButton->setCheckable(true);
    m_filterImageButton->setAutoRaise(true);
    // Clicking the icon must not take the focus away from the filter field.
    m_filterImageButton->setFocusPolicy(Qt::NoFocus);
    m_filterImageButton->setIcon(
        QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("lookingGlass")))));
    m_filterTextField->setObjectName(QStringLiteral("filterTextField"));
    m_filterTextField->setPlaceholderText(tr("Filter"));
    // The focus stays in the filter field while the user moves through the list, so the field's
    // key presses are watched in eventFilter.
    m_filterTextField->installEventFilter(this);
    connect(m_filterTextField, &QLineEdit::textChanged, this,
            &NodePickerCollectionController::filterTextDidChange);

    m_nodeListBackground->setObjectName(QStringLiteral("nodeListBackground"));
    QPalette background = m_nodeListBackground->palette();
    // Both roles are needed: the background widget fills itself with Window, while the list, which
    // gets the same palette, paints its viewport with Base.
    background.setColor(QPalette::Window,
                        NamedColors::color(QStringLiteral("canvasBackgroundColor")));
    background.setColor(QPalette::Base,
                        NamedColors::color(QStringLiteral("canvasBackgroundColor")));
    m_nodeListBackground->setPalette(background);
    m_nodeListBackground->setAutoFillBackground(true);
    m_collectionView->setPalette(background);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(10, 10, 10, 0);
    filterRow->addWidget(m_filterImageButton);
    filterRow->addWidget(m_filterTextField, 1);
    auto *listColumn = new QVBoxLayout(m_nodeListBackground);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addLayout(filterRow);
    listColumn->addWidget(m_collectionView, 1);
    m_nodeListBackground->setFixedWidth(300);

    m_descriptionTextView->setObjectName(QStringLiteral("descriptionTextView"));
    m_descriptionTextView->setReadOnly(true);
    // The browser must not navigate by itself. It still emits anchorClicked, and followLink
    // decides what happens to the link.
    m_descriptionTextView->setOpenLinks(false);
    m_descriptionTextView->setOpenExternalLinks(false);
    m_descriptionTextView->setFrameShape(QFrame::NoFrame);
    m_descriptionTextView->setFocusPolicy(Qt::ClickFocus);
    connect(m_descriptionTextView, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { followLink(url.toString(QUrl::FullyEncoded)); });

    m_instructionView->setObjectName(QStringLiteral("instructionView"));
    m_instructionView->setText(tr("Type to filter the list, Up and Down to choose.\n"
                                  "Press Return or drag an entry onto the canvas to add it."));
    m_instructionView->setAlignment(Qt::AlignCenter);
    m_instructionView->setWordWrap(true);
    m_instructionView->setFont(Fonts::systemFont(13, Fonts::Weight::Bold));

    buildSnippetEditControls();
    auto *descriptionColumn = new QVBoxLayout;
    descriptionColumn->setContentsMargins(20, 20, 20, 0);
    descriptionColumn->addWidget(m_snippetEditControls, 0, Qt::AlignRight);
    // The instructions and the description share the column's height equally until showSelection
    // hides the instructions, which leaves all of it to the description.
    descriptionColumn->addWidget(m_instructionView, 1);
    descriptionColumn->addWidget(m_descriptionTextView, 1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_nodeListBackground);
    layout->addLayout(descriptionColumn, 1);

    m_snippetEditControls->hide();
    // No provider is set yet, so this first list is built without snippets; setSnippetProvider
    // builds it again.
    buildPickerItems();
    // Focus given to the picker goes to the filter field, so the user can type at once.
    setFocusProxy(m_filterTextField);
}

NodePickerCollectionController::~NodePickerCollectionController() = default;

// Called once from the constructor. The row it builds is shown and hidden as a whole, while
// showSnippetControls switches the two buttons inside it.
void NodePickerCollectionController::buildSnippetEditControls()
{
    m_snippetEditControls = new QWidget;
    m_snippetEditControls->setObjectName(QStringLiteral("snippetEditControls"));
    m_editButton = imageButton(QStringLiteral("editSnippetButton"), QStringLiteral("edit-icon"),
                               tr("Edit the snippet"));
    m_deleteButton = imageButton(QStringLiteral("deleteSnippetButton"),
                                 QStringLiteral("trash-icon"), tr("Delete the snippet"));
    connect(m_editButton, &QToolButton::clicked, this,
            &NodePickerCollectionController::editSnippet);
    connect(m_deleteButton, &QToolButton::clicked, this,
            &NodePickerCollectionController::deleteSnippetClicked);
    m_pickerCatTag = new PickerCatTypeTag;
    auto *row = new QHBoxLayout(m_snippetEditControls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_editButton);
    row->addWidget(m_deleteButton);
    row->addWidget(m_pickerCatTag);
}

void NodePickerCollectionController::setSnippetProvider(SnippetProvider provider)
{
    // The provider itself is kept, not just its result, because the list is asked for again after
    // a deletion.
    m_snippetProvider = std::move(provider);
    buildPickerItems();
}

// Makes the full list anew and shows all of it, whatever the filter field holds. A caller that
// wants the filter kept must call applyFilter afterwards, as snippetDeleted does.
void NodePickerCollectionController::buildPickerItems()
{
    // The namespace is spelled out because this method has the same name as the free function and
    // would hide it.
    m_items =
        ulvo::buildPickerItems(m_snippetProvider ? m_snippetProvider() : QList<PickerSnippet>());
    m_model->setItems(m_items);
}

// Positions throughout this class are indexes into this list, not rows of the view. The list
// belongs to the model, so take a copy before changing it and handing it back to setItems.
const QList<PickerSelectItem> &NodePickerCollectionController::filteredItems() const
{
    return m_model->items();
}

// Filters the full list rather than the shown one, so entries come back when the text gets
// shorter. Returns the position of the best match in the new shown list, or -1 when there is none,
// and leaves choosing it to the caller.
int NodePickerCollectionController::applyFilter(const QString &text)
{
    // The icon shows that the field holds text, even white space that filters nothing.
    m_filterImageButton->setChecked(!text.isEmpty());
    int best = -1;
    m_model->setItems(filterPickerItems(m_items, text, &best));
    return best;
}

void NodePickerCollectionController::filterTextDidChange(const QString &text)
{
    const int best = applyFilter(text);
    // The best match is chosen at once, so Return adds it and Down moves on from it.
    if (best >= 0) {
        // The section headers take up rows too, so a position has to be turned into a row before
        // it can be used as an index.
        const QModelIndex index = m_model->index(m_model->rowOf(best));
        m_collectionView->selectionModel()->setCurrentIndex(index,
                                                            QItemSelectionModel::ClearAndSelect);
        m_collectionView->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

// Returning true keeps the key from the line edit, so the arrows move the selection and Return
// confirms it. Other keys go on to the field as typing.
bool NodePickerCollectionController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filterTextField && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            selectPreviousItem();
            return true;
        case Qt::Key_Down:
            selectNextItem();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            confirmSelection();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives -1 when nothing is selected, a value the next and previous steps count on. The view allows
// a single selection, so the first index is the only one.
int NodePickerCollectionController::selectedItemIndex() const
{
    const QModelIndexList selected = m_collectionView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    return m_model->positionOf(selected.first().row());
}

// Returns a copy, so callers may change it without touching the list.
std::optional<PickerSelectItem> NodePickerCollectionController::selectedItem() const
{
    const int position = selectedItemIndex();
    if (position < 0)
        return std::nullopt;
    return filteredItems()[position];
}

void NodePickerCollectionController::select(int position)
{
    const QModelIndex index = m_model->index(m_model->rowOf(position));
    // Without a valid row the current selection stays as it is.
    if (!index.isValid())
        return;
    m_collectionView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->scrollTo(index, QAbstractItemView::PositionAtBottom);
}

void NodePickerCollectionController::selectNextItem()
{
    const int count = int(filteredItems().size());
    if (count == 0)
        return;
    // With nothing selected this is -1 + 1 = 0, the first entry. Past the end it wraps: with 5
    // entries, position 4 leads to 5, which becomes 0.
    const int next = selectedItemIndex() + 1;
    select(next < count ? next : 0);
}

void NodePickerCollectionController::selectPreviousItem()
{
    const int count = int(filteredItems().size());
    if (count == 0)
        return;
    // The first entry wraps to the last: with 5 entries, position 0 leads to -1, which becomes 4.
    // With nothing selected it is -2, which also ends at 4.
    const int previous = selectedItemIndex() - 1;
    select(previous >= 0 ? previous : count - 1);
}

// Reached by Return in the filter field as well as in the list. Nothing is sent without a
// selection or without a target document, since the notification has to name the document it is
// meant for.
void NodePickerCollectionController::confirmSelection()
{
    const std::optional<PickerSelectItem> item = selectedItem();
    if (!item || m_targetDocument.isEmpty())
        return;
    // Only the canvas of the picker's own document acts on it, whichever window is active.
    if (item->isNode())
        emit Notifications::shared().nodeSelectorDismissedWithNode(item->nodeType,
                                                                   m_targetDocument);
    else
        emit Notifications::shared().nodeSelectorDismissedWithSnippet(item->snippet.path,
                                                                      m_targetDocument);
}

// Packs the selected entry for a drag and hands the data to the caller, or returns null when
// nothing is selected, which makes the list give up the drag. A snippet goes out with its path and
// the texts the list holds; its file is not read here.
std::unique_ptr<QMimeData> NodePickerCollectionController::dragMimeData(const QPoint &hotSpot) const
{
    const std::optional<PickerSelectItem> item = selectedItem();
    if (!item)
        return nullptr;
    CanvasDragData data;
    data.hotSpot = hotSpot;
    if (item->isNode())
        data.nodes = {NodeSelectItem{item->nodeType}};
    else
        data.snippets = {
            SnippetSelectItem{item->snippet.path, item->title, item->doc, item->keywords}};
    auto mime = std::make_unique<QMimeData>();
    data.writeTo(*mime);
    return mime;
}

// The tag tells nodes from snippets in either case. The edit and delete buttons show only for a
// snippet that could be read.
void NodePickerCollectionController::showSnippetControls(bool isSnippet, bool editable)
{
    m_editButton->setVisible(isSnippet && editable);
    m_deleteButton->setVisible(isSnippet && editable);
    m_pickerCatTag->setCatType(isSnippet ? PickerCatTypeTag::CatType::snippet
                                         : PickerCatTypeTag::CatType::node);
}

// Gives the selected snippet with its name, description and keywords fresh from the file, or
// nothing when a node or no entry is selected, no folder is set, or the file does not load. Only
// the returned copy gets the fresh texts; the list keeps its own until updateSnippetItem or a
// rebuild.
std::optional<PickerSelectItem> NodePickerCollectionController::selectedReadableSnippet() const
{
    std::optional<PickerSelectItem> item = selectedItem();
    if (!item || item->isNode() || m_snippetsFolder.isEmpty())
        return std::nullopt;
    // The list may be older than the file: it is read again whenever the snippet is used.
    const auto project = SnippetStore(m_snippetsFolder).loadProject(item->snippet.path);
    if (!project)
        return std::nullopt;
    const SnippetTexts texts = SnippetStore::textsOf(*project.value());
    item->title = texts.name;
    item->doc = texts.description;
    item->keywords = texts.keywords;
    return item;
}

// Fills the right side for the selected entry. A node shows its documentation page, a snippet its
// own description as Markdown.
void NodePickerCollectionController::showSelection()
{
    m_instructionView->hide();
    m_snippetEditControls->show();
    const std::optional<PickerSelectItem> item = selectedItem();
    if (!item)
        return;
    if (item->isNode()) {
        showSnippetControls(false, false);
        // followLink reads this flag to decide how far a link may go, so it must change together
        // with the content of the view.
        m_descriptionIsPage = true;
        if (const std::optional<Documentable> page =
                m_sitemap.page(QStringLiteral("/index/nodes/") + nodeTypeName(item->nodeType)))
            m_descriptionPresenter->showPage(*page);
        else
            m_descriptionPresenter->showDocument(std::make_unique<QTextDocument>());
        return;
    }
    m_descriptionIsPage = false;
    const std::optional<PickerSelectItem> snippet = selectedReadableSnippet();
    // A file gone or damaged since the list was made has nothing to show, edit or delete.
    showSnippetControls(true, snippet.has_value());
    m_descriptionPresenter->showDocument(snippet
                                             ? markdownAttributedString(snippet->doc).toDocument()
                                             : std::make_unique<QTextDocument>());
}

// Puts a snippet's new data into both lists: the full one, from which later filters start, and the
// shown one. The filter is not run again, so the entry keeps its place even if its new texts no
// longer match. Entries are matched by path, so a snippet whose path is not in the list is not
// added.
void NodePickerCollectionController::updateSnippetItem(const PickerSnippet &snippet)
{
    const PickerSelectItem updated = PickerSelectItem::forSnippet(snippet);
    for (PickerSelectItem &item : m_items) {
        if (!item.isNode() && item.snippet.path == snippet.path)
            item = updated;
    }
    // A copy, because the model's list can only be replaced as a whole through setItems.
    QList<PickerSelectItem> shown = filteredItems();
    int position = -1;
    for (int i = 0; i < shown.size(); ++i) {
        if (!shown[i].isNode() && shown[i].snippet.path == snippet.path) {
            shown[i] = updated;
            position = i;
        }
    }
    m_model->setItems(shown);
    // The filter hides this snippet, so there is no row to choose; the full list already has the
    // new data.
    if (position < 0)
        return;
    const QModelIndex index = m_model->index(m_model->rowOf(position));
    m_collectionView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

// Does nothing when the file can no longer be read or no edit handler is set.
void NodePickerCollectionController::editSnippet()
{
    const std::optional<PickerSelectItem> item = selectedReadableSnippet();
    if (item && m_editSnippet)
        m_editSnippet(item->snippet);
}

// Asks before deleting. The file is read first, so the alert names the snippet as the file has it
// now.
void NodePickerCollectionController::deleteSnippetClicked()
{
    const std::optional<PickerSelectItem> item = selectedReadableSnippet();
    if (!item)
        return;
    auto *alert =
        new SnippetDeleteConfirmation(item->snippet.path, item->title, m_snippetsFolder, this);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &SnippetDeleteConfirmation::deleted, this,
            &NodePickerCollectionController::snippetDeleted);
    // The alert says why the file stays; the list is made again from what the folder holds.
    connect(alert, &SnippetDeleteConfirmation::deleteFailed, this,
            &NodePickerCollectionController::snippetDeleted);
    // Returns at once; the outcome arrives later through the two signals above.
    alert->open();
}

void NodePickerCollectionController::snippetDeleted()
{
    // The list is made again from what the folder holds, under the filter the field still
    // shows; nothing is chosen, so nothing of the deleted snippet stays beside it.
    buildPickerItems();
    // Calls applyFilter directly and drops the best match, because filterTextDidChange would
    // choose an entry and bring its description back.
    applyFilter(m_filterTextField->text());
    // The selection handler ignores an empty selection, so the description, the controls and the
    // instructions are reset by hand below.
    m_collectionView->clearSelection();
    m_descriptionPresenter->showDocument(std::make_unique<QTextDocument>());
    m_snippetEditControls->hide();
    m_instructionView->show();
    m_collectionView->scrollToTop();
}

// Returns true when the link led to something, false when it was ignored or its target could not
// be shown.
bool NodePickerCollectionController::followLink(const QString &target)
{
    // A snippet's description is the user's text, read from a file: it may not open examples.
    const LinkSource source = m_descriptionIsPage ? LinkSource::bundledPage : LinkSource::outside;
    switch (linkAction(target, source)) {
    case LinkAction::showDocumentation: {
        // Only the path is looked up, so a query or fragment in the link makes no difference.
        const std::optional<Documentable> page = m_sitemap.page(QUrl(target.trimmed()).path());
        if (!page || page->kind() != Documentable::Kind::node)
            return false;
        // Searches just the entries the filter lets through. A link to a node that is filtered out
        // does nothing and leaves the filter alone.
        const QList<PickerSelectItem> &shown = filteredItems();
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i].isNode() && shown[i].nodeType == page->nodeType()) {
                // Selecting the entry is enough to show its page, since the change of selection
                // runs showSelection.
                select(i);
                return true;
            }
        }
        return false;
    }
    case LinkAction::openExample:
        DocLinks::openExample(QUrl(target.trimmed()));
        return true;
    case LinkAction::openExternally:
        DocLinks::openExternally(QUrl(target.trimmed()));
        return true;
    case LinkAction::ignore:
        return false;
    }
    // Reached only for a value outside the cases above, each of which returns by itself.
    return false;
}

} // namespace ulvo
