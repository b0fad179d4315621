#pragma once

#include <QObject>
#include <QString>

namespace ulvo {

// Where saving a setting is announced. The settings live below the graph and cannot reach the
// application's notification hub, so the hub relays this signal as its own
// Notifications::globalSettingChanged; observers connect there, not here.
class SettingsAnnouncer : public QObject
{
    Q_OBJECT

public:
    static SettingsAnnouncer &shared();

signals:
    // A "global.options." setting was saved. Main thread.
    void globalSettingChanged(const QString &key);

private:
    SettingsAnnouncer() = default;
};

} // namespace ulvo
