#pragma once

#include "panels/DefaultGridProperties.h"
#include "transfer/ui/ClientOptionRows.h"

#include <QPointer>

#include <memory>

namespace ulvo {

// The Client node's panel: one grid of the node's client options (time-out, certificate
// validation, redirects, cookies with "Manage Cookies", the client certificate and its
// passphrase). Every control writes straight into the node's option store, so the next transfer
// uses the new value.
class RunnerNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    explicit RunnerNodeProperties(QWidget *parent = nullptr);
    ~RunnerNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    SelectCertificateView *certificateView() const
    {
        return m_clientRows ? m_clientRows->certificateView() : nullptr;
    }
    // The cookie editor "Manage Cookies" opened, while it is open.
    CookieJarEditController *cookieEditor() const
    {
        return m_clientRows ? m_clientRows->cookieEditor() : nullptr;
    }

    // Opens the cookie jar editor as a window-modal sheet over the panel.
    void editCookies();

private:
    QPointer<ClientOptionRows> m_clientRows;
};

} // namespace ulvo
