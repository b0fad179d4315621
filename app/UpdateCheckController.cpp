/*
 * Runs an update check and turns its outcome into a message box. A request stores the asking
 * window and the silent flag, then starts the check; its finished signal leads to
 * presentUpdateResult(), which reads both back. Boxes are opened without blocking and delete
 * themselves when closed.
 */
#include "app/UpdateCheckController.h"

#include "base/Bundle.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ulvo {

UpdateCheckController::UpdateCheckController(UpdateCheck::Limits limits, QObject *parent)
    : QObject(parent), m_check(new UpdateCheck(std::move(limits), this))
{
    connect(m_check, &UpdateCheck::finished, this, &UpdateCheckController::presentUpdateResult);
}

// Needs the application object to exist already, as it becomes the owner. The QPointer clears
// itself when the controller is destroyed, so it does not dangle.
UpdateCheckController &UpdateCheckController::shared()
{
    // A child of the application object, so its network objects go before Qt does.
    static QPointer<UpdateCheckController> controller;
    if (!controller)
        controller = new UpdateCheckController({}, QCoreApplication::instance());
    return *controller;
}

void UpdateCheckController::requestVersionInfo(QWidget *window, bool silent)
{
    // Returning before anything is stored keeps the window and silent flag of the check under way.
    if (m_check->isRunning())
        return;
    const QUrl feed = UpdateCheck::configuredFeedUrl();
    if (feed.isEmpty()) {
        if (!silent) {
            m_window = window;
            alert(tr("Software Update"),
                  tr("Update checks are off: no update feed address is set."))
                ->open();
        }
        return;
    }
    // Both are set before the check starts, since the result handler depends on them.
    m_window = window;
    m_silent = silent;
    m_check->start(feed, Bundle::shortVersionString());
}

void UpdateCheckController::presentUpdateResult(const UpdateCheckResult &result)
{
    using Outcome = UpdateCheckResult::Outcome;
    const QString running = Bundle::shortVersionString();
    if (result.outcome == Outcome::UpdateAvailable) {
        // Both versions go into one arg() call, so a "%2" inside the published version is not
        // taken for a placeholder.
        QMessageBox *box =
            alert(tr("Update Available"),
                  tr("There's an update available. The new version is: %1. You have version %2.")
                      .arg(result.publishedVersion, running.toLower()));
        QPushButton *whatsNew = box->addButton(tr("What's new?"), QMessageBox::AcceptRole);
        box->addButton(tr("Remind me later"), QMessageBox::RejectRole);
        box->setDefaultButton(whatsNew);
        // Copied because the box outlives this call, while the result is only a reference.
        const QUrl changelog = result.changelogUrl;
        connect(box, &QMessageBox::buttonClicked, box,
                [whatsNew, changelog](QAbstractButton *clicked) {
                    if (clicked == whatsNew)
                        QDesktopServices::openUrl(changelog);
                });
        box->open();
        return;
    }
    // Comes after the update case, so a silent check still announces a new version but drops the
    // other outcomes.
    if (m_silent)
        return;
    if (result.outcome == Outcome::UpToDate) {
        alert(tr("Up-to-date"), tr("Your version (%1) is up-to-date.").arg(running))->open();
        return;
    }
    QMessageBox *box = alert(tr("Software Update"),
                             tr("Could not reach the update server. Please try again later."));
    box->setDetailedText(result.reason);
    box->open();
}

// Returns the box unopened so that callers can add buttons or details; each must open it, as
// closing is what deletes it. If the asking window has gone meanwhile, m_window is null and the
// box has no parent.
QMessageBox *UpdateCheckController::alert(const QString &message, const QString &informative)
{
    auto *box = new QMessageBox(m_window);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(tr("Software Update"));
    box->setText(message);
    box->setInformativeText(informative);
    // The published version comes from a server: QMessageBox would guess rich text for any of
    // its labels, so every one shows its text as it stands.
    box->setTextFormat(Qt::PlainText);
    // Has to follow setInformativeText(), which creates the informative label; a label added later
    // would be missed.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace ulvo
