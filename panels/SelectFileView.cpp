#include "panels/SelectFileView.h"

#include "panels/ChooserRow.h"
#include "panels/Labels.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace ulvo {

SelectFileView::SelectFileView(const QUrl &url, FileMode fileMode, QWidget *parent)
    : QWidget(parent), m_fileMode(fileMode)
{
    m_fileSelectField = ChooserRow::makePathField(url);
    m_selectButton = ChooserRow::makeSelectButton();
    m_clearButton = ChooserRow::makeClearButton();
    connect(m_selectButton, &QPushButton::clicked, this, &SelectFileView::selectFile);
    connect(m_clearButton, &QToolButton::clicked, this, &SelectFileView::clearFile);

    auto *row = new QHBoxLayout(this);
    ChooserRow::fill(row, m_selectButton, m_fileSelectField, m_clearButton);
    ChooserRow::showChosen(!url.isEmpty(), m_selectButton, m_clearButton);
}

SelectFileView::~SelectFileView()
{
    // A dialog still open for a row that goes chooses for nobody.
    if (m_openPanel) {
        m_openPanel->disconnect(this);
        m_openPanel->deleteLater();
    }
}

void SelectFileView::selectFile()
{
    // The dialog belongs to the window, not to this row: the row's owner may rebuild the row
    // when it hears the choice, and that happens inside the dialog's done(), which goes on using
    // the dialog after `finished` returns.
    auto *dialog = new QFileDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (m_fileMode == FileMode::Read) {
        dialog->setFileMode(QFileDialog::ExistingFile);
        // Choosing a file to read never needs a new folder.
        dialog->setOption(QFileDialog::ReadOnly);
        dialog->setWindowTitle(QStringLiteral("Select file to read"));
    } else {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setWindowTitle(QStringLiteral("Select directory to write to"));
    }
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result != QDialog::Accepted || urls.isEmpty())
            return;
        showChosen(urls.first());
        emit didSelectFile(urls.first(), dialog->directoryUrl());
    });
    m_openPanel = dialog;
    dialog->open();
}

void SelectFileView::clearFile()
{
    m_fileSelectField->setFullText(QString());
    ChooserRow::showChosen(false, m_selectButton, m_clearButton);
    // Last: the owner may rebuild the row when it hears this.
    emit didClearFile();
}

void SelectFileView::showChosen(const QUrl &url)
{
    m_fileSelectField->setFullText(ChooserRow::pathOf(url));
    ChooserRow::showChosen(true, m_selectButton, m_clearButton);
}

} // namespace ulvo
