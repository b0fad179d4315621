#pragma once

#include "documents/ui/SettingsPane.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace ulvo {

class OptionHolderButton;

// The Networking pane: the default time-out, the preferred HTTP version, the scheme put before
// a URL typed without one, and the proxies. Transfers read these afresh for each request.
//
// The time-out takes up to five digits; the proxy fields store only what the transfer engine
// can use (ProxyAddressRules): while a field holds anything else the setting keeps its last
// good value and a note under the field says why. The proxy fields are enabled only while
// "Enable proxy" is on, and keep their texts while disabled.
class UlvoNetworkingSettingsController : public SettingsPane
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "networking";
    static constexpr const char *iconName = "networking-tab";
    static QString title() { return QStringLiteral("Networking"); }

    explicit UlvoNetworkingSettingsController(GlobalSettings settings = GlobalSettings::shared(),
                                              QString path = GlobalSettings::fileLocation(),
                                              QWidget *parent = nullptr);

    QLineEdit *timeoutField() const { return m_timeout; }

private:
    using Check = std::function<std::optional<QString>(const QString &)>;
    // A field for `key` that stores only texts `check` finds no problem with.
    QLineEdit *checkedField(const QString &key, const QString &placeholder, const Check &check,
                            QLabel *note);

    QLineEdit *m_timeout = nullptr;
    QList<QLineEdit *> m_proxyFields;
};

} // namespace ulvo
