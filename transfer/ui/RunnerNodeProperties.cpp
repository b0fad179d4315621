#include "transfer/ui/RunnerNodeProperties.h"

#include "panels/Labels.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
#include "panels/SelectCertificateView.h"
#include "panels/UIPropertyHelper.h"
#include "platform/theme/Fonts.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "transfer/ClientNode.h"
#include "transfer/TransferPlan.h"
#include "transfer/ui/CookieJarEditController.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ulvo {

RunnerNodeProperties::RunnerNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

RunnerNodeProperties::~RunnerNodeProperties() = default;

void RunnerNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                     const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<ClientNode>(object);
    if (!node)
        return;
    setMainSectionTitle(QStringLiteral("Client"));
    DefaultGridProperties::configure(object, project);
    const auto property = node->property<RunnerNodeProperty>(RunnerNodeProperty::key);
    if (!property)
        return;
    buildOptionsGrid(property->wrapper());
}

void RunnerNodeProperties::buildOptionsGrid(
    const std::shared_ptr<RunnerNodePropertyWrapper> &wrapper)
{
    const std::shared_ptr<OptionHolder> options = wrapper->optionHolder();
    UIPropertyHelper *binder = bind(options);

    const auto checkbox = [binder](const QString &key, const QString &title) {
        return binder->checkbox(key, title);
    };

    auto *maxRedirects = new OptionTextField(ClientOptions::maxRedirects, binder,
                                             QStringLiteral("10"), QStringLiteral("10"));
    maxRedirects->setText(options->stringValue(ClientOptions::maxRedirects).value_or(QString()));
    maxRedirects->setFixedWidth(50);

    const QString appTimeout = QString::number(
        GlobalSettings::shared().options()->intValue(globaloptions::kNetworkTimeout));
    auto *timeout = new OptionTextField(ClientOptions::timeout, binder, appTimeout);
    timeout->setText(options->stringValue(ClientOptions::timeout).value_or(QString()));
    timeout->setFixedWidth(40);
    timeout->setValidator(new DecimalFormatter(timeout));
    auto *timeoutRow = new QWidget;
    auto *timeoutLayout = new QHBoxLayout(timeoutRow);
    timeoutLayout->setContentsMargins(0, 0, 0, 0);
    timeoutLayout->setSpacing(2);
    timeoutLayout->addWidget(timeout);
    timeoutLayout->addWidget(makeLabel(QStringLiteral("Seconds"), Fonts::systemFont(12), false));
    timeoutLayout->addStretch(1);

    auto *manageCookies = new QPushButton(QStringLiteral("Manage Cookies"));
    manageCookies->setObjectName(QStringLiteral("manageCookiesButton"));
    manageCookies->setFlat(true);
    manageCookies->setStyleSheet(QStringLiteral("QPushButton { color: #0a84ff; border: none; "
                                                "text-align: left; padding: 0; }"));
    manageCookies->setCursor(Qt::PointingHandCursor);
    connect(manageCookies, &QPushButton::clicked, this, &RunnerNodeProperties::editCookies);

    const std::optional<QUrl> certificate = wrapper->resolvedCertificateURL();
    m_certificateView = new SelectCertificateView(
        certificate.value_or(QUrl()),
        options->stringValue(ClientOptions::clientCertificatePassphrase).value_or(QString()));
    m_certificateView->setMinimumHeight(60);
    const std::weak_ptr<RunnerNodePropertyWrapper> weakWrapper = wrapper;
    connect(m_certificateView, &SelectCertificateView::passphraseDidChange, this,
            [this, weakWrapper](const QString &passphrase) {
                const auto held = weakWrapper.lock();
                if (!held || !checkNode())
                    return;
                const std::shared_ptr<OptionHolder> store = held->optionHolder();
                // A passphrase is stored sealed from the first character the user types.
                QList<OptionFlag> flags = store->flags(ClientOptions::clientCertificatePassphrase);
                if (!OptionFlag::has(flags, OptionFlag::secure))
                    flags.append(OptionFlag::secure);
                store->setFlags(flags, ClientOptions::clientCertificatePassphrase);
                store->setString(passphrase, ClientOptions::clientCertificatePassphrase);
                emit documentEdited();
            });
    connect(m_certificateView, &SelectCertificateView::didSelectCertificate, this,
            [this, weakWrapper](const QUrl &url) {
                const auto held = weakWrapper.lock();
                if (!held || !checkNode())
                    return;
                held->saveCertificateBookmark(url);
                emit documentEdited();
            });
    connect(m_certificateView, &SelectCertificateView::didClearCertificate, this,
            [this, weakWrapper] {
                const auto held = weakWrapper.lock();
                if (!held || !checkNode())
                    return;
                held->clearCertificate();
                emit documentEdited();
            });

    addSeparator();
    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Timeout"), timeoutRow);
    grid->addRow(QStringLiteral("SSL"),
                 checkbox(ClientOptions::sslEnabled, QStringLiteral("Validate certificate")));
    OptionHolderButton *follow =
        checkbox(ClientOptions::followRedirects, QStringLiteral("Follow redirects"));
    grid->addRow(QStringLiteral("Redirecting"), follow);
    const GridRow redirectAuth =
        grid->addRow(QString(), checkbox(ClientOptions::redirectAuth,
                                         QStringLiteral("Redirect authorization header")));
    const GridRow redirectMethod =
        grid->addRow(QString(), checkbox(ClientOptions::redirectOriginalMethod,
                                         QStringLiteral("Redirect original method")));
    const GridRow maxRow = grid->addRow(QStringLiteral("Maximum redirects"), maxRedirects);
    grid->addRow(QStringLiteral("Cookies"),
                 checkbox(ClientOptions::sendCookies, QStringLiteral("Send cookies")));
    grid->addRow(QString(),
                 checkbox(ClientOptions::storeCookies, QStringLiteral("Store received cookies")));
    grid->addRow(QString(), manageCookies);
    grid->addRow(QStringLiteral("Client certificate"), m_certificateView);

    // The governed rows are shown when the panel is built, whatever the option says; they
    // follow the box from its first toggle on.
    follow->optionAction = OptionAction::disable;
    follow->rows = {redirectAuth, redirectMethod, maxRow};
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
