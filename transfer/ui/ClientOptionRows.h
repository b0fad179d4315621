#pragma once

#include "panels/SelectCertificateView.h"
#include "transfer/ui/CookieJarEditController.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace ulvo {

class DefaultGridProperties;
class OptionGrid;
class RunnerNodePropertyWrapper;
class UIPropertyHelper;

// The client-option rows of a node that loads with a RunnerNodePropertyWrapper's options (the
// Client node, the Browser node), for its panel to place in its own grid: the time-out, the
// certificate validation, the cookie switches with "Manage Cookies", and the client certificate
// with its passphrase.
//
// The options are bound through the binder the panel made over the wrapper's holder, and the
// certificate's choice and clearing go through the panel's write(), so every change is reported
// as an edit. The certificate is sealed for the panel's project; one chosen for the project
// somewhere else is not shown as chosen: the row reads "Choose again", with the reason as its
// tooltip. The passphrase is stored as a secret (sealed from its first character). The
// wrapper is held weakly: once the node is gone, the rows write nowhere. Main thread only.
class ClientOptionRows : public QObject
{
    Q_OBJECT

public:
    ClientOptionRows(DefaultGridProperties *panel, UIPropertyHelper *binder,
                     const std::shared_ptr<RunnerNodePropertyWrapper> &wrapper);
    ~ClientOptionRows() override;

    // "Timeout": the field (blank shows the application's time-out) and "Seconds".
    void addTimeoutRow(OptionGrid *grid);
    // "SSL": "Validate certificate".
    void addValidationRow(OptionGrid *grid);
    // "Cookies": "Send cookies", "Store received cookies" and the "Manage Cookies" button.
    void addCookieRows(OptionGrid *grid);
    // "Client certificate": the certificate chooser and its passphrase.
    void addCertificateRow(OptionGrid *grid);

    SelectCertificateView *certificateView() const { return m_certificateView; }
    static const QString chooseAgain;
    static const QString chooseAgainReason;
    // The cookie editor "Manage Cookies" opened, while it is open.
    CookieJarEditController *cookieEditor() const { return m_cookieEditor; }

    // Opens the cookie jar editor as a window-modal sheet over the panel (raises it when open).
    void editCookies();

private:
    DefaultGridProperties *m_panel;
    QPointer<UIPropertyHelper> m_binder;
    std::weak_ptr<RunnerNodePropertyWrapper> m_wrapper;
    QPointer<SelectCertificateView> m_certificateView;
    QPointer<CookieJarEditController> m_cookieEditor;
};

} // namespace ulvo
