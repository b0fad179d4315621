#include "app/DocumentSession.h"

#include "app/AppIdentity.h"
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "base/WindowText.h"
#include "documents/ChosenPath.h"
#include "documents/ProjectFileEntry.h"
#include "graph/Node.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {
const QString kSplitKeyPrefix = QStringLiteral("documentSplit/");
// More names than an alert can show only hide its buttons.
constexpr qsizetype kMaxNamedNodes = 10;
} // namespace

DocumentSession::DocumentSession(std::unique_ptr<UlvoDocument> document, QObject *parent)
    : QObject(parent), m_document(std::move(document))
{
    // A child by name, so the delay can be seen (and cut short) from outside.
    m_autosaveTimer.setParent(this);
    m_autosaveTimer.setObjectName(QStringLiteral("autosaveTimer"));
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(kAutosaveDelayMs);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &DocumentSession::autosave);
    m_autosaveRetryTimer.setInterval(kAutosaveRetryMs);
    connect(&m_autosaveRetryTimer, &QTimer::timeout, this, &DocumentSession::autosave);

    // A version left by a session that ended without closing is older than the file and still
    // the one the user saved: it stays.
    const QString path = m_document->filePath();
    if (!path.isEmpty() && !m_versions.contains(path))
        (void)m_versions.keepFile(path, m_document->fileDigest());

    auto *window = new MainWindowController(m_document->content(), &m_undoStack);
    window->setDocument(m_document.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setCloseGuard([this] {
        if (!shouldClose())
            return false;
        rememberSplit();
        return true;
    });
    m_window = window;
    connect(window, &MainWindowController::documentEdited, this, &DocumentSession::documentChanged);
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &DocumentSession::documentChanged);
    connect(m_document.get(), &UlvoDocument::saveTriggered, this,
            &DocumentSession::commitShownPanel);
    connect(m_document.get(), &UlvoDocument::documentEditedChanged, this,
            &DocumentSession::updateTitle);
    connect(window, &QObject::destroyed, this, [this] {
        // The history goes with the window: emptying it is no edit, and the window is half gone.
        disconnect(&m_undoStack, &QUndoStack::indexChanged, this, nullptr);
        m_window.clear();
        m_autosaveTimer.stop();
        m_autosaveRetryTimer.stop();
        m_document->close();
        m_undoStack.clear();
        if (m_recovery)
            m_recovery->remove(m_recoveryEntry.id);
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
        return boundedWindowText(*title);
    const QString path = m_document->filePath();
    if (!path.isEmpty())
        return QFileInfo(path).fileName();
    return m_untitledName.isEmpty() ? tr("Untitled") : boundedWindowText(m_untitledName);
}

void DocumentSession::setUntitledName(const QString &name)
{
    m_untitledName = name;
    updateTitle();
    recordForRecovery();
}

void DocumentSession::keepForRecovery(std::shared_ptr<DocumentRecovery> recovery,
                                      const QString &entryId)
{
    m_recovery = std::move(recovery);
    m_recoveryEntry = {};
    if (!m_recovery)
        return;
    m_recoveryEntry.id = entryId.isEmpty() ? DocumentRecovery::newEntryId() : entryId;
    m_recoveryEntry.opened = QDateTime::currentMSecsSinceEpoch();
    recordForRecovery();
    // A new document holds nothing to bring back until it is edited; a copy of an example or a
    // document brought back does.
    if (m_document->isDocumentEdited() || !m_document->transientSignature())
        keepRecoveryState();
}

void DocumentSession::recordForRecovery()
{
    if (!m_recovery)
        return;
    m_recoveryEntry.filePath = m_document->filePath();
    m_recoveryEntry.untitledName = m_recoveryEntry.filePath.isEmpty() ? m_untitledName : QString();
    m_recoveryEntry.displayName = displayName();
    // Not recorded, the document is only not brought back after a crash: nothing to tell.
    (void)m_recovery->record(m_recoveryEntry);
}

void DocumentSession::keepRecoveryState()
{
    if (!m_recovery || !m_document->filePath().isEmpty())
        return;
    // What the shown panel keeps back belongs to the state, as it belongs to a save.
    commitShownPanel();
    const auto data = m_document->dataOfType();
    // The voucher lets the document brought back from this state keep the files chosen for it.
    const Result<void, QString> kept =
        data ? m_recovery->keepState(
                   m_recoveryEntry.id, data.value(),
                   ChosenPath::vouchForUntitled(*m_document->content(), data.value())
                       .value_or(QByteArray()))
             : Result<void, QString>(documentErrorMessage(data.error()));
    if (!kept) {
        // The state written last stays: it is what a crash now brings back.
        if (!m_recoveryFailed && m_window)
            m_window->showDocumentProblem(
                tr("Your latest changes cannot be kept for recovery after a crash. %1")
                    .arg(kept.error()));
        m_recoveryFailed = true;
        return;
    }
    if (m_recoveryFailed && m_window)
        m_window->clearDocumentProblem();
    m_recoveryFailed = false;
}

void DocumentSession::updateTitle()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window->setWindowModified(m_document->isDocumentEdited());
    if (m_recovery && displayName() != m_recoveryEntry.displayName)
        recordForRecovery();
}

void DocumentSession::documentChanged()
{
    m_document->updateChangeCount(UlvoDocument::ChangeType::done);
    updateTitle();
    // After a failed autosave the retry timer alone tries again: every edit would fail the same.
    // An untitled document kept for recovery writes its state as often.
    if (m_document->filePath().isEmpty() ? bool(m_recovery) : !m_autosaveFailed)
        m_autosaveTimer.start();
}

bool DocumentSession::write(const QString &path, SaveKind kind)
{
    const QString previousPath = m_document->filePath();
    const auto saved = m_document->save(path);
    if (!saved) {
        const QString message = documentErrorMessage(saved.error());
        if (kind == SaveKind::beforeClose) {
            m_closeSaveProblem = message;
            return false;
        }
        if (kind == SaveKind::autosave) {
            // Said once and in the window: an alert here would pop up after every edit and take
            // the mouse from whatever the user is dragging.
            if (!m_autosaveFailed && m_window)
                m_window->showDocumentProblem(
                    tr("Your changes could not be saved automatically. %1").arg(message));
            m_autosaveFailed = true;
            m_autosaveTimer.stop();
            m_autosaveRetryTimer.start();
            return false;
        }
        QMessageBox box(QMessageBox::Warning, tr("The document could not be saved"), message,
                        QMessageBox::Ok, m_window);
        box.setObjectName(QStringLiteral("saveFailedAlert"));
        box.exec();
        return false;
    }
    m_autosaveTimer.stop();
    m_autosaveRetryTimer.stop();
    if (m_autosaveFailed && m_window)
        m_window->clearDocumentProblem();
    m_autosaveFailed = false;
    if (kind != SaveKind::autosave) {
        if (!previousPath.isEmpty() && previousPath != m_document->filePath())
            m_versions.remove(previousPath);
        (void)m_versions.keepFile(m_document->filePath(), m_document->fileDigest());
    }
    if (m_recovery && previousPath != m_document->filePath()) {
        // From now on the file is what comes back.
        recordForRecovery();
        m_recovery->removeState(m_recoveryEntry.id);
        if (m_recoveryFailed && m_window)
            m_window->clearDocumentProblem();
        m_recoveryFailed = false;
    }
    updateTitle();
    emit savedTo(m_document->filePath());
    return true;
}

bool DocumentSession::save()
{
    if (m_document->filePath().isEmpty())
        return saveAs();
    return write(m_document->filePath(), SaveKind::explicitSave);
}

bool DocumentSession::saveAs(const QString &path)
{
    QString target = path;
    if (target.isEmpty()) {
        // Beside the document, else in the user's home: never the folder the program was
        // started from.
        const QString current = m_document->filePath();
        const QDir folder(current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath());
        QString name = current.isEmpty() ? displayName() : QFileInfo(current).fileName();
        if (QFileInfo(name).suffix() != appidentity::kProjectExtension)
            name += QLatin1Char('.') + appidentity::kProjectExtension;
        target = QFileDialog::getSaveFileName(
            m_window, tr("Save Project"), folder.filePath(name),
            tr("Ulvo projects (*.%1)").arg(appidentity::kProjectExtension));
        if (target.isEmpty())
            return false;
        if (QFileInfo(target).suffix().isEmpty())
            target += QLatin1Char('.') + appidentity::kProjectExtension;
    }
    return write(target, SaveKind::explicitSave);
}

void DocumentSession::autosave()
{
    if (m_document->filePath().isEmpty())
        keepRecoveryState();
    else if (m_document->isDocumentEdited())
        write(m_document->filePath(), SaveKind::autosave);
}

void DocumentSession::commitShownPanel()
{
    if (m_window)
        m_window->containerController()->tabContainer()->commitEdits();
}

bool DocumentSession::shouldClose()
{
    const QString path = m_document->filePath();
    if (m_discardOnClose)
        return true;
    // Text typed a moment ago, still waiting for its pause to be stored, is an edit too: the
    // panel is hidden only once the window is already on its way out.
    commitShownPanel();
    if (!m_document->isDocumentEdited()) {
        if (!path.isEmpty())
            m_versions.remove(path);
        return true;
    }
    if (!path.isEmpty()) {
        // Closing keeps the changes: the file now holds what the user wants, nothing to go back
        // to remains.
        if (write(path, SaveKind::beforeClose)) {
            m_versions.remove(path);
            return true;
        }
        // Changes that cannot be written (no keychain for a secure value, a full disk) must not
        // keep the window, or the application, from closing: the user decides, as for an
        // untitled document.
        return askToSave(m_closeSaveProblem);
    }
    return askToSave({});
}

bool DocumentSession::askToSave(const QString &problem)
{
    QMessageBox box(QMessageBox::Warning, tr("Ulvo"),
                    tr("Do you want to save the changes you made to “%1”?").arg(displayName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    box.setObjectName(QStringLiteral("saveChangesAlert"));
    box.button(QMessageBox::Discard)->setText(tr("Don't Save"));
    const QString lost = tr("Your changes will be lost if you don't save them.");
    box.setInformativeText(problem.isEmpty() ? lost
                                             : tr("They could not be saved: %1").arg(problem) +
                                                   QStringLiteral("\n\n") + lost);
    switch (box.exec()) {
    case QMessageBox::Save:
        if (!save())
            return false;
        m_versions.remove(m_document->filePath());
        return true;
    case QMessageBox::Discard:
        // The file keeps what was last written to it, and that is where the document stands.
        if (!m_document->filePath().isEmpty())
            m_versions.remove(m_document->filePath());
        return true;
    default:
        return false;
    }
}

void DocumentSession::tellUnreadableSettings()
{
    const std::shared_ptr<Project> project = m_document->content();
    if (!m_window || !project)
        return;
    const QList<std::shared_ptr<Node>> nodes = nodesWithUnreadableSettings(*project);
    if (nodes.isEmpty())
        return;
    // Labels and ids come from the file: bounded, and shown as plain text.
    const auto name = [](const Node &node) {
        return tr("“%1” (id %2)")
            .arg(boundedWindowText(node.defaultLabel()), boundedWindowText(node.id()));
    };
    QString text;
    if (nodes.size() == 1) {
        text = tr("The settings of the node %1 could not be read.").arg(name(*nodes.first()));
    } else {
        QStringList names;
        for (const auto &node : nodes.first(std::min(nodes.size(), kMaxNamedNodes)))
            names.append(name(*node));
        if (nodes.size() > kMaxNamedNodes)
            names.append(tr("and %1 more").arg(nodes.size() - kMaxNamedNodes));
        text = tr("The settings of %1 nodes could not be read:").arg(nodes.size()) +
               QLatin1Char('\n') + names.join(QLatin1Char('\n'));
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Ulvo"), text, QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("unreadableSettingsAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        nodes.size() == 1
            ? tr("The node opened with its defaults. Its stored settings stay in the file as they "
                 "are until you change the node.")
            : tr("These nodes opened with their defaults. Their stored settings stay in the file "
                 "as they are until you change the nodes."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

bool DocumentSession::canRevertToSaved() const
{
    const QString path = m_document->filePath();
    return !path.isEmpty() && m_versions.contains(path);
}

bool DocumentSession::revertToSaved()
{
    const QString path = m_document->filePath();
    const std::optional<QByteArray> kept = path.isEmpty() ? std::nullopt : m_versions.saved(path);
    if (!kept)
        return false;
    QMessageBox box(
        QMessageBox::Warning, tr("Ulvo"),
        tr("Do you want to revert “%1” to the version you last saved?").arg(displayName()),
        QMessageBox::Cancel, m_window);
    box.setObjectName(QStringLiteral("revertAlert"));
    box.setInformativeText(tr("Your current changes will be lost."));
    QPushButton *revert = box.addButton(tr("Revert"), QMessageBox::DestructiveRole);
    revert->setObjectName(QStringLiteral("revertButton"));
    box.exec();
    if (box.clickedButton() != revert)
        return false;
    if (auto written = m_document->restoreFile(*kept); !written) {
        QMessageBox failed(QMessageBox::Warning, tr("The document could not be reverted"),
                           written.error(), QMessageBox::Ok, m_window);
        failed.setObjectName(QStringLiteral("revertFailedAlert"));
        failed.exec();
        return false;
    }
    m_autosaveTimer.stop();
    m_autosaveRetryTimer.stop();
    m_discardOnClose = true;
    return true;
}

QString DocumentSession::splitKey() const
{
    const std::shared_ptr<Project> project = m_document->content();
    return project ? kSplitKeyPrefix + project->id() : QString();
}

void DocumentSession::rememberSplit()
{
    const QString key = splitKey();
    if (!m_window || key.isEmpty())
        return;
    const QList<int> sizes = m_window->containerController()->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.size() == 2 && total > 0)
        QSettings().setValue(key, double(sizes[0]) / total);
}

void DocumentSession::restoreSplit()
{
    const QString key = splitKey();
    if (!m_window || key.isEmpty())
        return;
    bool ok = false;
    const double canvasShare = QSettings().value(key).toDouble(&ok);
    if (!ok || canvasShare < 0 || canvasShare > 1)
        return;
    ContainerController *container = m_window->containerController();
    const QList<int> sizes = container->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.size() != 2 || total <= 0)
        return;
    const int canvas = int(std::lround(canvasShare * total));
    container->setSizes({canvas, total - canvas});
}

} // namespace ulvo
