// A web engine module whose factory makes no engine and says nothing about why, as a module left
// over from another version of the program might.
#include "platform/webview/WebEngineModule.h"

extern "C" __attribute__((visibility("default"))) ulvo::webview::WebEngine *
ulvoCreateWebEngine(const ulvo::webview::WebEngineOptions &, QString *, QObject *)
{
    return nullptr;
}
