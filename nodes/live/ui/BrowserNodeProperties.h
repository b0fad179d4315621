#pragma once

#include "nodes/live/ui/ExitConditionPanel.h"
#include "panels/DefaultGridProperties.h"
#include "transfer/ui/ClientOptionRows.h"

#include <QPointer>

#include <memory>

namespace ulvo {

class AutoCompleteDataSource;
class BrowserProperty;

// The Browser node's options pane: the node section, then the options of the page load (the
// time-out, certificate validation, the cookie switches with "Manage Cookies", the client
// certificate and its passphrase), the rows the Client node's panel shows for the same options.
// Each control writes the node's option store at once; the options are read when a browser
// session opens, so a change applies to the next session.
class BrowserNodeGridProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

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

private:
    QPointer<ClientOptionRows> m_clientRows;
};

// The Browser node's panel (ExitConditionPanel): the options pane above the EXIT CONDITION
// editor, which completes the session's functions (out, console.log). Its text is stored through
// the property when the panel commits (before a run or a save, and when it is hidden), which
// marks the document edited.
class BrowserNodeProperties : public ExitConditionPanel
{
    Q_OBJECT

public:
    explicit BrowserNodeProperties(QWidget *parent = nullptr);
    ~BrowserNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;

    BrowserNodeGridProperties *gridController() const
    {
        return static_cast<BrowserNodeGridProperties *>(optionsPane());
    }

    // The session's functions, as the exit-condition editor offers them.
    static std::shared_ptr<AutoCompleteDataSource> makeJavaScriptCompletionSource();

protected:
    void storeExitCondition(const Document &edited) override;

private:
    std::weak_ptr<BrowserProperty> m_property;
};

} // namespace ulvo
