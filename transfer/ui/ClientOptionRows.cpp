/*
 * Builds the client-option rows of a node's panel and connects them to the node's stored options.
 * The plain options go through the panel's binder, while choosing or clearing a certificate goes
 * through the panel's write() with the weakly held wrapper. Each add method puts its rows at the
 * end of the grid it is given, so the panel decides their order. The cookie button opens an editor
 * on the cookie file that transfers share, not on anything belonging to the node.
 */
#include "transfer/ui/ClientOptionRows.h"

#include "graph/Project.h"
#include "panels/DefaultGridProperties.h"
#include "panels/Labels.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "transfer/RunnerNodeProperty.h"
#include "transfer/TransferPlan.h"

#include <QPushButton>

namespace ulvo {

namespace {

// The certificate row holds the chooser and, once a file is chosen, the passphrase under it.
constexpr int certificateRowHeight = 60;

} // namespace

const QString ClientOptionRows::chooseAgain = QStringLiteral("Choose again");
const QString ClientOptionRows::chooseAgainReason =
    QStringLiteral("This certificate was chosen for the project somewhere else: the project file "
                   "was copied, moved, received or changed outside Ulvo. It is not presented "
                   "until you select it again.");

// Being a child of the panel, this object goes with it, which is why the panel can be held as a
// plain pointer. The binder and the wrapper may go earlier and are held so that this can be
// noticed.
ClientOptionRows::ClientOptionRows(DefaultGridProperties *panel, UIPropertyHelper *binder,
                                   const std::shared_ptr<RunnerNodePropertyWrapper> &wrapper)
    : QObject(panel), m_panel(panel), m_binder(binder), m_wrapper(wrapper)
{}

ClientOptionRows::~ClientOptionRows() = default;

void ClientOptionRows::addTimeoutRow(OptionGrid *grid)
{
    // Read once when the row is built; a later change of the application's time-out shows when the
    // row is built again. It is just a placeholder, so it is not written to the node's options.
    const QString appTimeout =
        QString::number(GlobalSettings::networkTimeout(*GlobalSettings::shared().options()));
    grid->addRow(
        QStringLiteral("Timeout"),
        m_binder->number(ClientOptions::timeout,
                         {.unit = QStringLiteral("Seconds"),
                          .placeholder = appTimeout,
                          .validator = [](QObject *field) { return new DecimalFormatter(field); },
                          .width = 40}));
}

void ClientOptionRows::addValidationRow(OptionGrid *grid)
{
    grid->addRow(QStringLiteral("SSL"), m_binder->checkbox(ClientOptions::sslEnabled,
                                                           QStringLiteral("Validate certificate")));
}

void ClientOptionRows::addCookieRows(OptionGrid *grid)
{
    auto *manageCookies = makeLinkButton(QStringLiteral("Manage Cookies"));
    manageCookies->setObjectName(QStringLiteral("manageCookiesButton"));
    connect(manageCookies, &QPushButton::clicked, this, &ClientOptionRows::editCookies);

    grid->addRow(QStringLiteral("Cookies"),
                 m_binder->checkbox(ClientOptions::sendCookies, QStringLiteral("Send cookies")));
    grid->addRow(QString(), m_binder->checkbox(ClientOptions::storeCookies,
                                               QStringLiteral("Store received cookies")));
    // The empty label lines the button up under the two switches, as one group with the "Cookies"
    // title.
    grid->addRow(QString(), manageCookies);
}

void ClientOptionRows::addCertificateRow(OptionGrid *grid)
{
    // The shared pointers keep the node's options and the project alive while the row is being
    // filled. If either is already gone, no row is added and certificateView() stays null.
    const std::shared_ptr<RunnerNodePropertyWrapper> wrapper = m_wrapper.lock();
    const std::shared_ptr<Project> project = m_panel->project();
    if (!wrapper || !project)
        return;
    // The view starts from what is stored: an empty URL when no certificate resolves for this
    // project, and an empty passphrase when none is set.
    m_certificateView =
        new SelectCertificateView(wrapper->resolvedCertificateURL(*project).value_or(QUrl()),
                                  wrapper->optionHolder()
                                      ->stringValue(ClientOptions::clientCertificatePassphrase)
                                      .value_or(QString()));
    m_certificateView->setMinimumHeight(certificateRowHeight);
    // A certificate that does not hold here is never shown as if it did.
    if (wrapper->mustChooseCertificateAgain(*project)) {
        // Comes after construction because the view was given an empty URL in this case; the text
        // takes the place of a file name.
        m_certificateView->fileSelectField()->setFullText(chooseAgain);
        m_certificateView->fileSelectField()->setToolTip(chooseAgainReason);
    }
    // Connected after the stored passphrase was handed to the constructor, so filling the field is
    // not taken for an edit.
    m_binder->bindSecret(ClientOptions::clientCertificatePassphrase, m_certificateView.data(),
                         &SelectCertificateView::passphraseDidChange);
    connect(m_certificateView, &SelectCertificateView::didSelectCertificate, this,
            [this](const QUrl &url) {
                // The project is asked for again at the moment of choosing, since the panel may
                // have a different one, or none, from when the row was built. Without a project
                // there is nothing to seal the certificate for, and nothing is written.
                const std::shared_ptr<Project> shown = m_panel->project();
                if (!shown)
                    return;
                m_panel->write(m_wrapper,
                               [&](auto &held) { held.saveCertificateBookmark(url, *shown); });
                // The new choice was made for this project, so the reason to choose again no
                // longer applies.
                m_certificateView->fileSelectField()->setToolTip(QString());
            });
    connect(m_certificateView, &SelectCertificateView::didClearCertificate, this,
            [this] { m_panel->write(m_wrapper, [](auto &held) { held.clearCertificate(); }); });
    grid->addRow(QStringLiteral("Client certificate"), m_certificateView);
}

void ClientOptionRows::editCookies()
{
    // One editor at a time: two would hold separate copies of the same file's cookies. The pointer
    // clears itself when the editor is deleted on closing, so the next click opens a new one that
    // reads the file afresh.
    if (m_cookieEditor) {
        m_cookieEditor->raise();
        return;
    }
    m_cookieEditor = new CookieJarEditController(cookieFilePath(), m_panel);
    m_cookieEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_cookieEditor->setWindowModality(Qt::WindowModal);
    m_cookieEditor->show();
}

} // namespace ulvo
