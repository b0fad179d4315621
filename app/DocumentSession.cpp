#include "app/DocumentSession.h"

#include "app/AppIdentity.h"
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ulvo {

DocumentSession::DocumentSession(std::unique_ptr<UlvoDocument> document, QObject *parent)
    : QObject(parent), m_document(std::move(document))
{
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(kAutosaveDelayMs);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &DocumentSession::autosave);

    auto *window = new MainWindowController(m_document->content(), &m_undoStack);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setCloseGuard([this] { return shouldClose(); });
    m_window = window;
    connect(window, &MainWindowController::documentEdited, this, &DocumentSession::documentChanged);
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &DocumentSession::documentChanged);
    connect(m_document.get(), &UlvoDocument::saveTriggered, window,
            [window] { window->containerController()->tabContainer()->commitEdits(); });
    connect(m_document.get(), &UlvoDocument::documentEditedChanged, this,
            &DocumentSession::updateTitle);
    connect(window, &QObject::destroyed, this, [this] {
        // The history goes with the window: emptying it is no edit, and the window is half gone.
        disconnect(&m_undoStack, &QUndoStack::indexChanged, this, nullptr);
        m_window.clear();
        m_autosaveTimer.stop();
        m_document->close();
        m_undoStack.clear();
        emit closed();
    });
    updateTitle();
}

DocumentSession::~DocumentSession()
{
    if (m_window) {
        m_window->setCloseGuard({});
        delete m_window;
    }
}

QString DocumentSession::displayName() const
{
    if (const auto title = m_document->displayTitle())
        return *title;
    const QString path = m_document->filePath();
    if (!path.isEmpty())
        return QFileInfo(path).fileName();
    return m_untitledName.isEmpty() ? tr("Untitled") : m_untitledName;
}

void DocumentSession::setUntitledName(const QString &name)
{
    m_untitledName = name;
    updateTitle();
}

void DocumentSession::updateTitle()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window->setWindowModified(m_document->isDocumentEdited());
}

void DocumentSession::documentChanged()
{
    m_document->updateChangeCount(UlvoDocument::ChangeType::done);
    updateTitle();
    if (!m_document->filePath().isEmpty())
        m_autosaveTimer.start();
}

bool DocumentSession::write(const QString &path)
{
    const auto saved = m_document->save(path);
    if (!saved) {
        QMessageBox box(QMessageBox::Warning, tr("The document could not be saved"),
                        documentErrorMessage(saved.error()), QMessageBox::Ok, m_window);
        box.setObjectName(QStringLiteral("saveFailedAlert"));
        box.exec();
        return false;
    }
    m_autosaveTimer.stop();
    updateTitle();
    emit savedTo(m_document->filePath());
    return true;
}

bool DocumentSession::save()
{
    if (m_document->filePath().isEmpty())
        return saveAs();
    return write(m_document->filePath());
}

bool DocumentSession::saveAs(const QString &path)
{
    QString target = path;
    if (target.isEmpty()) {
        target = QFileDialog::getSaveFileName(
            m_window, tr("Save Project"), displayName(),
            tr("Ulvo projects (*.%1)").arg(appidentity::kProjectExtension));
        if (target.isEmpty())
            return false;
        if (QFileInfo(target).suffix().isEmpty())
            target += QLatin1Char('.') + appidentity::kProjectExtension;
    }
    return write(target);
}

void DocumentSession::autosave()
{
    if (!m_document->filePath().isEmpty() && m_document->isDocumentEdited())
        write(m_document->filePath());
}

bool DocumentSession::shouldClose()
{
    if (!m_document->isDocumentEdited())
        return true;
    if (!m_document->filePath().isEmpty())
        return write(m_document->filePath());
    QMessageBox box(QMessageBox::Warning, tr("Ulvo"),
                    tr("Do you want to save the changes you made to “%1”?").arg(displayName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    box.setObjectName(QStringLiteral("saveChangesAlert"));
    box.setInformativeText(tr("Your changes will be lost if you don't save them."));
    switch (box.exec()) {
    case QMessageBox::Save:
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

} // namespace ulvo
