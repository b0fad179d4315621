/*
 * Edits a File node's mode, its chosen file or folder, and the options that go with the mode. The
 * options are bound to their widgets by the property helper, while mode and choice are changed
 * here by copying the property's wrapper, altering the copy and setting it back. Each such lambda
 * returns false when nothing differs, so an unchanged value is not stored. The file row is not
 * updated in place: showFileRow() builds a new view from the stored property, so it has to run
 * after the write whose result it shows.
 */
#include "nodes/data/ui/FileNodeProperties.h"

#include "graph/Project.h"
#include "panels/Labels.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ulvo {

namespace {

constexpr int formKeyWidth = 140;

QString captionOf(FileMode mode)
{
    return mode == FileMode::Write ? QStringLiteral("Write to") : QStringLiteral("Read from");
}

} // namespace

// The order must match the values of FileMode, because the popup's index is cast to the mode and
// back. Index 1, "Write", becomes FileMode(1); a name inserted in between would shift the meaning
// of the rest.
const QStringList FileNodeProperties::modeNames = {QStringLiteral("Read"), QStringLiteral("Write")};
const QString FileNodeProperties::chooseAgain = QStringLiteral("Choose again");
const QString FileNodeProperties::chooseAgainReason =
    QStringLiteral("This choice was made for the project somewhere else: the project file was "
                   "copied, moved, received or changed outside Ulvo. Select the file or folder "
                   "again to use it here.");

FileNodeProperties::FileNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

FileNodeProperties::~FileNodeProperties() = default;

void FileNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<FileNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<FileProperty> property = node->fileProperty();
    m_property = property;
    const FilePropertyWrapper wrapper = property->value();
    UIPropertyHelper *binder = bind(wrapper.options);

    m_modePopUp = new QComboBox;
    m_modePopUp->setObjectName(QStringLiteral("modePopUp"));
    m_modePopUp->addItems(modeNames);
    m_modePopUp->setCurrentIndex(int(wrapper.mode));
    // activated comes only from a choice by the user, so setting the stored index above writes
    // nothing.
    connect(m_modePopUp, &QComboBox::activated, this, &FileNodeProperties::applySelectedMode);

    m_fileRow = new QWidget;
    m_fileRow->setObjectName(QStringLiteral("fileRow"));
    auto *fileRowLayout = new QHBoxLayout(m_fileRow);
    fileRowLayout->setContentsMargins(0, 0, 0, 0);

    // The placeholder is only a hint: an empty field stores no name by itself.
    QWidget *formKey = binder->number(FilePropertyWrapper::formKeyKey,
                                      {.placeholder = QStringLiteral("default: file")});
    formKey->setMaximumWidth(formKeyWidth);
    UlvoTextField *fileName =
        binder->textField(FilePropertyWrapper::filenameKey, true, {OptionFlag::variable},
                          QStringLiteral("Leave empty to infer from input"));
    OptionHolderButton *overwrite = binder->checkbox(FilePropertyWrapper::overwriteExistingKey,
                                                     QStringLiteral("Overwrite existing"));

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Mode"), m_modePopUp);
    // All the rows are made whatever the mode and kept in members, so that a change of mode only
    // hides or shows them and leaves the bound fields in place.
    m_fileSelectRow = grid->addRow(captionOf(wrapper.mode), m_fileRow);
    m_formKeyRow = grid->addRow(QStringLiteral("Name in form"), formKey);
    m_fileNameRow = grid->addRow(QStringLiteral("Filename"), fileName);
    m_overwriteRow = grid->addRow(QString(), overwrite);
    // Both calls need what was built above: the first fills m_fileRow, the second hides rows and
    // sets the caption through their handles.
    showFileRow();
    showRowsOfMode(wrapper.mode);
}

// The row's title is held as a general widget. The cast gives null when it is gone or is no label,
// so callers must check.
QLabel *FileNodeProperties::fileSelectModeLabel() const
{
    return qobject_cast<QLabel *>(m_fileSelectRow.title.data());
}

void FileNodeProperties::showFileRow()
{
    const std::shared_ptr<FileProperty> property = m_property.lock();
    const std::shared_ptr<Project> shown = project();
    if (!property || !shown || !m_fileRow)
        return;
    // The view is built from what is stored now, not from the user's last action. A choice that
    // does not resolve gives no path, and the view then starts with an empty URL.
    const FilePropertyWrapper wrapper = property->value();
    const std::optional<QString> path = wrapper.resolvedPath(*shown);
    delete m_fileSelectView;
    m_fileSelectView = new SelectFileView(path ? QUrl::fromLocalFile(*path) : QUrl(), wrapper.mode);
    m_fileSelectView->setObjectName(QStringLiteral("fileSelectView"));
    // A choice that does not hold here is never shown as if it did.
    if (!path && wrapper.hasChoice()) {
        m_fileSelectView->fileSelectField()->setFullText(chooseAgain);
        m_fileSelectView->fileSelectField()->setToolTip(chooseAgainReason);
    }
    connect(m_fileSelectView, &SelectFileView::didSelectFile, this,
            [this](const QUrl &url) { fileSelected(url); });
    connect(m_fileSelectView, &SelectFileView::didClearFile, this,
            &FileNodeProperties::clearSelectedFile);
    m_fileRow->layout()->addWidget(m_fileSelectView);
}

// Read mode shows "Name in form"; Write mode shows "Filename" and "Overwrite existing". The file
// row stays in both, and only its caption changes between "Read from" and "Write to".
void FileNodeProperties::showRowsOfMode(FileMode mode)
{
    const bool write = mode == FileMode::Write;
    m_formKeyRow.setHidden(write);
    m_fileNameRow.setHidden(!write);
    m_overwriteRow.setHidden(!write);
    if (QLabel *caption = fileSelectModeLabel())
        caption->setText(captionOf(mode));
}

void FileNodeProperties::applySelectedMode()
{
    const int index = m_modePopUp->currentIndex();
    // A combo box without a selection gives -1. With two names only 0 and 1 pass, so the cast
    // below cannot make a mode that has no name.
    if (index < 0 || index >= modeNames.size())
        return;
    const auto mode = FileMode(index);
    const bool changed = write(m_property, [mode](FileProperty &property) {
        FilePropertyWrapper wrapper = property.value();
        if (wrapper.mode == mode)
            return false;
        // A file chosen to read is no folder to write into, and the other way round.
        wrapper.mode = mode;
        wrapper.url.reset();
        wrapper.bookmarkData.reset();
        property.setValue(std::move(wrapper));
        return true;
    });
    // Choosing the mode already set leaves the file in place, so there is no row to rebuild.
    if (!changed)
        return;
    // Runs after the write, since it takes the mode and the now empty choice from the property.
    showFileRow();
    showRowsOfMode(mode);
}

void FileNodeProperties::fileSelected(const QUrl &url)
{
    const std::shared_ptr<Project> shown = project();
    if (!shown)
        return;
    write(m_property, [&](FileProperty &property) {
        FilePropertyWrapper wrapper = property.value();
        // Kept for comparison, because storeBookmark() changes the wrapper in place. If the
        // bookmark comes out with the same bytes, the selection is reported as no change.
        const std::optional<QByteArray> before = wrapper.bookmarkData;
        wrapper.storeBookmark(url.toLocalFile(), *shown);
        if (wrapper.bookmarkData == before)
            return false;
        property.setValue(std::move(wrapper));
        return true;
    });
    // Rebuilt even when nothing was written, so the row goes back to what the property holds and
    // not what was just picked.
    showFileRow();
}

void FileNodeProperties::clearSelectedFile()
{
    write(m_property, [](FileProperty &property) {
        FilePropertyWrapper wrapper = property.value();
        // Either value alone counts as something to clear; only with both absent is there no edit.
        if (!wrapper.url && !wrapper.bookmarkData)
            return false;
        wrapper.url.reset();
        wrapper.bookmarkData.reset();
        property.setValue(std::move(wrapper));
        return true;
    });
    showFileRow();
}

} // namespace ulvo
