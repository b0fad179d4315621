#pragma once

#include "platform/webview/WebEngine.h"

#include <QString>

#include <memory>

// The web engine and what only it needs (WebKitGTK, GTK) live in a module of their own that the
// program opens when a Browser session or a preview first asks for an engine, so a program that
// never shows a web page never maps them. The module exports this one factory; the program
// exports the WebEngine class the module's engine derives from (webengine-exports.list).
extern "C" {
// Nothing, with the reason in `error`, when the engine cannot start (GTK cannot open the display).
// The caller owns what it returns.
using UlvoCreateWebEngine = ulvo::webview::WebEngine *(
    const ulvo::webview::WebEngineOptions &options, QString *error, QObject *parent);
// Defined by the module only (the loader finds it by name); declared here so that its definition
// has to match the type above.
UlvoCreateWebEngine ulvoCreateWebEngine;
}

namespace ulvo::webview {

// The factory's symbol in the module.
inline constexpr char kWebEngineFactorySymbol[] = "ulvoCreateWebEngine";

// Where the program looks for the module: its place beside the program's folder as the build
// tree and an installation lay it out (<lib>/ulvo/ulvo-webengine.so). Only programs of a test or
// benchmark build, which are not in that folder, take the file ULVO_WEBENGINE_MODULE names
// instead: an installed program never loads a library an environment variable chooses.
QString webEngineModulePath();

// Opens the module at `path` and finds its factory. A module stays loaded for the process's life
// (its libraries keep global state and threads), so the program opens it once and keeps the
// outcome (createWebEngine). Main thread only.
class WebEngineModule
{
public:
    explicit WebEngineModule(QString path);
    WebEngineModule(const WebEngineModule &) = delete;
    WebEngineModule &operator=(const WebEngineModule &) = delete;

    // The factory, or nothing with the reason in `error` ("The web engine could not be loaded:
    // <reason>"). Loads at the first call only; later calls give the same outcome.
    UlvoCreateWebEngine *factory(QString *error);
    // An engine from the module's factory, or nothing with the reason in `error`: the factory's,
    // or one that names the module when the factory gave none.
    std::unique_ptr<WebEngine> create(const WebEngineOptions &options, QString *error,
                                      QObject *parent);

private:
    QString m_path;
    bool m_tried = false;
    UlvoCreateWebEngine *m_factory = nullptr;
    QString m_error;
};

} // namespace ulvo::webview
