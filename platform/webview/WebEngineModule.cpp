#include "platform/webview/WebEngineModule.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QThread>

namespace ulvo::webview {

QString webEngineModulePath()
{
#ifdef ULVO_WEBENGINE_MODULE_FROM_ENVIRONMENT
    if (const QString path = qEnvironmentVariable("ULVO_WEBENGINE_MODULE"); !path.isEmpty())
        return path;
#endif
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" ULVO_WEBENGINE_MODULE_FROM_PROGRAM));
}

WebEngineModule::WebEngineModule(QString path) : m_path(std::move(path))
{}

UlvoCreateWebEngine *WebEngineModule::factory(QString *error)
{
    if (!m_tried) {
        m_tried = true;
        QLibrary library(m_path);
        // Every symbol is bound at once, so a module that does not fit this program fails here
        // with the reason rather than later in a call; WebKit's threads and GTK's state do not
        // survive an unload.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        if (!library.load()) {
            m_error = library.errorString();
        } else if (auto *found = reinterpret_cast<UlvoCreateWebEngine *>(
                       library.resolve(kWebEngineFactorySymbol))) {
            m_factory = found;
        } else {
            m_error =
                QStringLiteral("%1 has no %2").arg(m_path, QLatin1String(kWebEngineFactorySymbol));
        }
        if (!m_factory)
            m_error = QStringLiteral("The web engine could not be loaded: %1").arg(m_error);
    }
    if (!m_factory && error)
        *error = m_error;
    return m_factory;
}

std::unique_ptr<WebEngine> WebEngineModule::create(const WebEngineOptions &options, QString *error,
                                                   QObject *parent)
{
    UlvoCreateWebEngine *factory = this->factory(error);
    if (!factory)
        return nullptr;
    QString reason;
    std::unique_ptr<WebEngine> engine(factory(options, &reason, parent));
    if (engine)
        return engine;
    // A module built for another version of the program may fail without saying why; what the
    // user can do about that is the same whatever the cause.
    if (reason.isEmpty())
        reason = QStringLiteral("The web engine could not be started: the module %1 gave no "
                                "reason. Reinstall Ulvo to restore the module of this version.")
                     .arg(m_path);
    if (error)
        *error = reason;
    return nullptr;
}

std::unique_ptr<WebEngine> createWebEngine(const WebEngineOptions &options, QString *error,
                                           QObject *parent)
{
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return refuse(QStringLiteral("Web pages need an X11 display"));
    if (QThread::currentThread() != application->thread())
        return refuse(QStringLiteral("Web pages can only be shown from the main thread"));
    // The engine's GTK shares Qt's GLib main loop and must see the same X11 display; without
    // them the module is not even opened.
    if (!qobject_cast<QGuiApplication *>(application) ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return refuse(QStringLiteral("Web pages need an X11 display"));
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return refuse(QStringLiteral("Web pages need Qt's GLib event loop"));

    static WebEngineModule module(webEngineModulePath());
    return module.create(options, error, parent);
}

} // namespace ulvo::webview
