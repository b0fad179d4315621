#pragma once

#include <QObject>

#include <atomic>

class QDBusVariant;

namespace ulvo {

// Whether the desktop prefers a dark appearance, and a signal when that changes. Qt 6.4 has no
// colour-scheme query, so this asks the desktop portal's "color-scheme" setting (when a portal
// answers on the session bus) and otherwise judges the application palette's window colour.
//
// `shared()` lives on the main thread and is made there on first use; `prefersDark()` may be
// read from any thread (it is the last value the main thread saw, light before the first).
class DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    static DesktopAppearance &shared();

    static bool prefersDark();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // D-Bus signals reach only slots named by signature; there is no functor form.
    void portalSettingChanged(const QString &nameSpace, const QString &key,
                              const QDBusVariant &value);

private:
    DesktopAppearance();

    void askPortal();
    void setPortalScheme(uint scheme);
    void update();

    // The portal's answer: 0 no preference, 1 dark, 2 light; -1 while it has not answered.
    int m_portalScheme = -1;
    static std::atomic<bool> s_dark;
};

} // namespace ulvo
