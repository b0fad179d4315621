/*
 * Keeps one dark-or-light flag for the process and signals when it flips. The first request on the
 * application's thread builds the single instance, which judges the palette at once and then asks
 * the desktop portal without blocking. Portal replies, portal change signals and palette changes
 * end in update(), which works the flag out afresh. Other threads just read the atomic flag.
 */
#include "platform/theme/DesktopAppearance.h"

#include "platform/theme/NamedColors.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

namespace ulvo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps its value in one or two variants depending on the method's version.
uint unwrapScheme(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? scheme : 0;
}

} // namespace

std::atomic<bool> DesktopAppearance::s_dark{false};

DesktopAppearance &DesktopAppearance::shared()
{
    static DesktopAppearance *instance = new DesktopAppearance;
    return *instance;
}

bool DesktopAppearance::prefersDark()
{
    // The instance is a QObject that belongs to the application's thread, so a call from another
    // thread, or before the application exists, must not create it and gets the stored value.
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        shared();
    return s_dark.load();
}

DesktopAppearance::DesktopAppearance()
{
    // Lives as long as the application; parented to it so it goes before the event loop does.
    setParent(QCoreApplication::instance());
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    update();
    askPortal();
}

void DesktopAppearance::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the answer is under way still
    // arrives.
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // Asked without waiting: the palette decides until (and unless) the portal answers.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                QDBusPendingReply<QVariant> reply = *call;
                if (!reply.isError())
                    setPortalScheme(unwrapScheme(reply.value()));
                call->deleteLater();
            });
}

void DesktopAppearance::portalSettingChanged(const QString &nameSpace, const QString &key,
                                             const QDBusVariant &value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey)
        setPortalScheme(unwrapScheme(value.variant()));
}

void DesktopAppearance::setPortalScheme(uint scheme)
{
    m_portalScheme = int(scheme);
    update();
}

bool DesktopAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events bound for other objects, so the receiver
    // is checked along with the type.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::update()
{
    bool dark = false;
    // Other values, such as -1 or 0, fall through to the palette. Without a GUI application there
    // is no palette to judge and the result is light.
    if (m_portalScheme == 1 || m_portalScheme == 2) {
        dark = m_portalScheme == 1;
    } else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        dark = NamedColors::appearanceOn(QGuiApplication::palette().color(QPalette::Window)) ==
               NamedColors::Appearance::Dark;
    }
    // exchange() stores the new value and returns the old one, so slots already read the new flag
    // and repeats stay silent: false to true emits, true to true does not.
    if (s_dark.exchange(dark) != dark)
        emit changed();
}

} // namespace ulvo
