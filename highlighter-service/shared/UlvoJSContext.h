#pragma once

#include "highlighter-service/shared/LHighlightToken.h"
#include "platform/js/JsContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <span>
#include <vector>

namespace ulvo {

// A JavaScript virtual machine with the highlighting library and our glue loaded, and the token
// class installed as the global `HighlightToken`. Made with every grammar, or with only what one
// language needs (the library's core and the grammars that change that language's tokens), which
// is much quicker to make. Nothing is shared between two of them, so they run on different threads
// at once; one may serve any number of requests, one at a time, as no request leaves state behind.
class UlvoJSContext
{
public:
    // The CPU time a highlight may take before its script is stopped: the grammars backtrack badly
    // on some texts, and a request must not hold a thread for minutes. Texts of a token per
    // character take about two seconds per million units, real files far less; the limit grows
    // with the text (three seconds, and eight more per million units) so that large ones pass on a
    // busy machine while a small hostile text is stopped early. The engine checks the limit only
    // between two regular expression matches, so a single long match (quadratic on some hostile
    // texts) runs past it: see bench/highlighter-journal.md for what was measured.
    static std::chrono::milliseconds timeLimitFor(qsizetype textUnits);

    // Every grammar.
    UlvoJSContext();
    // Only what `language` needs; a language without a grammar gets the library alone.
    explicit UlvoJSContext(const QString &language);
    ~UlvoJSContext();
    UlvoJSContext(const UlvoJSContext &) = delete;
    UlvoJSContext &operator=(const UlvoJSContext &) = delete;

    // Whether the library and the glue evaluated; without them every highlight is empty.
    bool isReady() const { return m_ready; }

    // Calls the global `highlight` with the text and language name. The result is all or nothing:
    // a missing function, a throw, a non-array or any element that is not a token gives the empty
    // list, and so does a script stopped at the time limit. Scripts are not trusted to stay inside
    // the text: every result here and in highlightReplyFrame is clipped to it (clippedRange), and
    // this is the one place tokens are clipped on their way to the editors.
    HighlightTokens highlightTokens(const QString &text, const QString &language);
    // The same, but a script stopped at the time limit (timeLimitFor the text unless given) is an
    // error (with `terminated` set), not an empty list. The glue's own `highlight` is called
    // through its typed-array path; a replacement installed by a script is called as it is.
    JsResult<HighlightTokens> highlight(const QString &text, const QString &language);
    JsResult<HighlightTokens> highlight(const QString &text, const QString &language,
                                        std::chrono::milliseconds limit);

    // The same request answered as the frame the service sends back for request `id`: the reply
    // with the tokens clipped to the text, or a highlight error when the reply cannot be sent.
    // The glue's tokens go from the engine's buffer into the frame without a record per token.
    // Fails only when the script was stopped at the time limit, as highlight does.
    JsResult<QByteArray> highlightReplyFrame(quint64 id, const QString &text,
                                             const QString &language,
                                             std::chrono::milliseconds limit);

    JsContext &jsContext() { return *m_js; }

    // How many of the bundle's pattern rewrites this context's grammars took up, and how many the
    // bundle has: a context with every grammar takes them all.
    int adoptedPatterns() const { return m_adoptedPatterns; }
    static int patternRewrites();

    // Whether the bundled library has a grammar for this language name: the build bundles one
    // for every name the application sends but "text".
    static bool hasGrammar(const QString &language);

private:
    struct Grammars
    {
        QStringList ids;
    };
    // A finished highlight's result; `numbers` when it came from the glue's typed-array path.
    struct Run
    {
        JsValue result;
        bool numbers = false;
    };
    // The glue's tokens where the engine keeps them: valid until the next engine call.
    struct NumbersView
    {
        QStringList types;
        const qint32 *triples = nullptr;
        size_t count = 0;
    };
    explicit UlvoJSContext(const Grammars &grammars);
    JsResult<Run> runHighlight(const QString &text, const QString &language,
                               std::chrono::milliseconds limit);
    std::span<const qint32> int32Values(const JsValue &value) const;
    NumbersView numbersView(const JsValue &result);
    HighlightTokens tokensOf(const Run &run, qint64 textLength);
    HighlightTokens tokensFromScript(const JsValue &result, qint64 textLength) const;
    void collectAfterLongTexts(qsizetype textUnits);

    // Texts from this length on make the heap large enough that shorter ones after them call for
    // a collection (collectAfterLongTexts).
    static constexpr qsizetype longTextUnits = 1000 * 1000;
    // The glue numbers the grammars' type names, a few hundred; numbers past this are not kept.
    static constexpr qint32 maxTypeNumber = 4096;

    std::unique_ptr<JsContext> m_js;
    JsValue m_collect;
    JsValue m_glueHighlight;
    JsValue m_highlightNumbers;
    int m_adoptedPatterns = 0;
    bool m_ready = false;
    qsizetype m_longestTextSinceCollection = 0;
    // The glue's type names by their lasting numbers, read as they first come.
    std::vector<QString> m_typeNames;
};

} // namespace ulvo
