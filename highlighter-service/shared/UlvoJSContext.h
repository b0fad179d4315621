#pragma once

#include "highlighter-service/shared/LHighlightToken.h"
#include "platform/js/JsContext.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace ulvo {

// A fresh JavaScript virtual machine with the highlighting library and our glue loaded, and the
// token class installed as the global `HighlightToken`. Made per highlight request (the service)
// or per code block (range highlighting) and dropped afterwards; nothing is shared between two
// of them, so they run on different threads at once.
class UlvoJSContext
{
public:
    UlvoJSContext();
    ~UlvoJSContext();
    UlvoJSContext(const UlvoJSContext &) = delete;
    UlvoJSContext &operator=(const UlvoJSContext &) = delete;

    // Whether the library and the glue evaluated; without them every highlight is empty.
    bool isReady() const { return m_ready; }

    // Calls the global `highlight` with the text and language name. The result is all or nothing:
    // a missing function, a throw, a non-array or any element that is not a token gives the empty
    // list. Ranges are as the script made them; clip them to the text before applying them.
    HighlightTokens highlightTokens(const QString &text, const QString &language);

    JsContext &jsContext() { return *m_js; }

    // The language names the application sends; the bundled library has a grammar for each.
    static QStringList languages();

private:
    std::unique_ptr<JsContext> m_js;
    JsValue m_collect;
    bool m_ready = false;
};

} // namespace ulvo
