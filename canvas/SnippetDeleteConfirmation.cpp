/*
 * Asks the question, acts on the answer and reports the outcome. The constructor routes finished
 * to answered, which removes the file through a store made for that one call, then emits deleted
 * or, on failure, emits deleteFailed and opens a second alert.
 */
#include "canvas/SnippetDeleteConfirmation.h"

#include "base/WindowText.h"
#include "documents/SnippetStore.h"

namespace ulvo {

SnippetDeleteConfirmation::SnippetDeleteConfirmation(QString path, const QString &title,
                                                     QString snippetsFolder, QWidget *parent)
    : QMessageBox(parent), m_path(std::move(path)), m_snippetsFolder(std::move(snippetsFolder))
{
    setObjectName(QStringLiteral("SnippetDeleteConfirmation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setIcon(QMessageBox::Warning);
    // The alert names the snippet in its title; the question itself is the same for every one.
    setWindowTitle(boundedWindowText(title));
    setText(tr("Delete snippet"));
    setInformativeText(tr("Are you sure you want to delete this snippet?"));
    setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    setDefaultButton(QMessageBox::Cancel);
    setEscapeButton(QMessageBox::Cancel);
    // finished fires for button clicks, Escape and closing alike, so answered is the single place
    // where the outcome is decided.
    connect(this, &QDialog::finished, this, &SnippetDeleteConfirmation::answered);
}

void SnippetDeleteConfirmation::answered(int result)
{
    if (result != QMessageBox::Ok)
        return;
    const Result<void, QString> removed = SnippetStore(m_snippetsFolder).remove(m_path);
    if (removed) {
        emit deleted(m_path);
        return;
    }
    emit deleteFailed(removed.error());
    // Parented to this alert's own parent, since this alert deletes itself on closing and would
    // take a child alert with it.
    auto *failure = new QMessageBox(QMessageBox::Warning, tr("Delete Snippet"), removed.error(),
                                    QMessageBox::Ok, parentWidget());
    failure->setObjectName(QStringLiteral("snippetDeleteFailed"));
    failure->setAttribute(Qt::WA_DeleteOnClose);
    failure->open();
}

} // namespace ulvo
