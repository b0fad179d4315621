#include "transfer/ui/RunnerNodeProperties.h"

#include "panels/Labels.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "transfer/ClientNode.h"
#include "transfer/TransferPlan.h"

#include <QPushButton>

namespace ulvo {

RunnerNodeProperties::RunnerNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

RunnerNodeProperties::~RunnerNodeProperties() = default;

void RunnerNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                     const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<ClientNode>(object, project);
    const auto property =
        node ? node->property<RunnerNodeProperty>(RunnerNodeProperty::key) : nullptr;
    if (!property)
        return;
    const std::shared_ptr<RunnerNodePropertyWrapper> wrapper = property->wrapper();
    const std::shared_ptr<OptionHolder> options = wrapper->optionHolder();
    UIPropertyHelper *binder = bind(options);
    using namespace ClientOptions;

    const QString appTimeout = QString::number(
        GlobalSettings::shared().options()->intValue(globaloptions::kNetworkTimeout));
    const auto decimal = [](QObject *field) { return new DecimalFormatter(field); };

    auto *manageCookies = makeLinkButton(QStringLiteral("Manage Cookies"));
    manageCookies->setObjectName(QStringLiteral("manageCookiesButton"));
    connect(manageCookies, &QPushButton::clicked, this, &RunnerNodeProperties::editCookies);

    m_certificateView = new SelectCertificateView(
        wrapper->resolvedCertificateURL().value_or(QUrl()),
        options->stringValue(clientCertificatePassphrase).value_or(QString()));
    m_certificateView->setMinimumHeight(60);
    binder->bindSecret(clientCertificatePassphrase, m_certificateView.data(),
                       &SelectCertificateView::passphraseDidChange);
    const std::weak_ptr<RunnerNodePropertyWrapper> weakWrapper = wrapper;
    connect(m_certificateView, &SelectCertificateView::didSelectCertificate, this,
            [this, weakWrapper](const QUrl &url) {
                write(weakWrapper, [&url](auto &held) { held.saveCertificateBookmark(url); });
            });
    connect(
        m_certificateView, &SelectCertificateView::didClearCertificate, this,
        [this, weakWrapper] { write(weakWrapper, [](auto &held) { held.clearCertificate(); }); });

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Timeout"),
                 binder->number(timeout, {.unit = QStringLiteral("Seconds"),
                                          .placeholder = appTimeout,
                                          .validator = decimal,
                                          .width = 40}));
    grid->addRow(QStringLiteral("SSL"),
                 binder->checkbox(sslEnabled, QStringLiteral("Validate certificate")));
    OptionHolderButton *follow =
        binder->checkbox(followRedirects, QStringLiteral("Follow redirects"));
    grid->addRow(QStringLiteral("Redirecting"), follow);
    const GridRow auth = grid->addRow(
        QString(), binder->checkbox(redirectAuth, QStringLiteral("Redirect authorization header")));
    const GridRow method =
        grid->addRow(QString(), binder->checkbox(redirectOriginalMethod,
                                                 QStringLiteral("Redirect original method")));
    const GridRow most =
        grid->addRow(QStringLiteral("Maximum redirects"),
                     binder->number(maxRedirects, {.placeholder = QStringLiteral("10"),
                                                   .defaultValue = QStringLiteral("10"),
                                                   .width = 50}));
    grid->addRow(QStringLiteral("Cookies"),
                 binder->checkbox(sendCookies, QStringLiteral("Send cookies")));
    grid->addRow(QString(),
                 binder->checkbox(storeCookies, QStringLiteral("Store received cookies")));
    grid->addRow(QString(), manageCookies);
    grid->addRow(QStringLiteral("Client certificate"), m_certificateView);
    // The governed rows are shown when the panel is built, whatever the option says; they
    // follow the box from its first toggle on.
    UIPropertyHelper::governs(follow, {auth, method, most});
}

void RunnerNodeProperties::editCookies()
{
    if (m_cookieEditor) {
        m_cookieEditor->raise();
        return;
    }
    m_cookieEditor = new CookieJarEditController(cookieFilePath(), this);
    m_cookieEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_cookieEditor->setWindowModality(Qt::WindowModal);
    m_cookieEditor->show();
}

} // namespace ulvo
