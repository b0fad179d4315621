#include "nodes/transform/ScriptRunner.h"

#include "base/AppSupport.h"
#include "base/JsonText.h"
#include "platform/encoding/StringEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace ulvo {

namespace {

// How often a running script asks whether Stop was pressed.
constexpr std::chrono::milliseconds stopPollInterval{50};
// A library file larger than this is skipped rather than read whole into memory.
constexpr qint64 maxLibraryFileBytes = 16 * 1024 * 1024;

std::optional<QString> readLibraryFile(const QString &path)
{
    QFile file(path);
    if (file.size() > maxLibraryFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto encoding = StringEncoding::detect(bytes);
    return encoding ? encoding->decode(bytes) : std::nullopt;
}

} // namespace

ScriptRunner::ScriptRunner(const UlvoCtx::ManifestEntry *root, std::function<bool()> shouldStop)
    : m_context(std::make_unique<JsContext>())
{
    if (shouldStop)
        m_context->group().setExecutionTimeLimit(stopPollInterval, std::move(shouldStop));
    m_context->group().limitMemory(JsContextGroup::userScriptMemoryLimit);
    if (root)
        installGlobals(*root);
    loadLibrary();
    // After the library: its top-level code cannot call these while it loads, only functions it
    // defines can, later.
    installFunctions();
}

void ScriptRunner::installGlobals(const UlvoCtx::ManifestEntry &root)
{
    for (const UlvoCtx::ManifestEntry &child : root.children) {
        const auto json = child.jsonObject();
        if (!json)
            continue;
        auto value = m_context->parseJson(QString::fromUtf8(compactJson(*json)));
        if (value)
            m_context->setGlobal(child.key, value.value());
    }
}

void ScriptRunner::loadLibrary()
{
    const QString folder = QDir(AppSupport::applicationSupportURL().toLocalFile())
                               .filePath(QStringLiteral("javascript"));
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(folder));
    // Listed in the file system's own order, unsorted: a later file that defines the same name
    // wins, as it always has.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("js"))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (const auto source = readLibraryFile(path))
            evaluate(*source, QUrl::fromLocalFile(path).toString());
    }
}

JsResult<JsValue> appendScriptOutput(JsContext &context, const std::vector<JsValue> &arguments,
                                     QString &output)
{
    QString text;
    if (arguments.empty() || arguments.front().isUndefined()) {
        text = QStringLiteral("undefined");
    } else if (arguments.front().isString()) {
        text = arguments.front().toString();
    } else {
        auto stringify = context.global(QStringLiteral("JSON"))
                             .property(QStringLiteral("stringify"))
                             .call({arguments.front()});
        text = stringify && !stringify->isUndefined() ? stringify->toString()
                                                      : QStringLiteral("undefined");
    }
    if (output.size() + text.size() > maxScriptOutputCharacters) {
        return JsResult<JsValue>(
            JsError(QStringLiteral("The output passed its limit of %1 million characters")
                        .arg(maxScriptOutputCharacters / 1000000)));
    }
    output += text;
    return JsResult<JsValue>(context.makeUndefined());
}

void ScriptRunner::installFunctions()
{
    JsValue out = m_context->makeFunction(
        QStringLiteral("out"), [this](JsContext &context, const std::vector<JsValue> &arguments) {
            return appendScriptOutput(context, arguments, m_output);
        });
    JsValue console = m_context->global(QStringLiteral("console"));
    if (console.isObject())
        console.setProperty(QStringLiteral("log"), out);
    m_context->setGlobal(QStringLiteral("out"), out);

    // The check and the throw live in JavaScript so that what is thrown is the plain string
    // "assertion failed", at the assert call: uncaught it ends the script there; a script may
    // catch it and go on, and the run still counts as failed.
    JsValue record =
        m_context->makeFunction(QStringLiteral("recordAssertion"),
                                [this](JsContext &context, const std::vector<JsValue> &arguments) {
                                    m_assertionFailed = true;
                                    if (arguments.size() >= 2 && arguments.front().toNumber() >= 2)
                                        m_failedAssertionMessage = arguments.at(1).toString();
                                    return JsResult<JsValue>(context.makeUndefined());
                                });
    auto makeAssert =
        m_context->evaluate(QStringLiteral("(function (record) {"
                                           "  return function assert(condition, message) {"
                                           "    if (condition) return;"
                                           "    record(arguments.length, message);"
                                           "    throw 'assertion failed';"
                                           "  };"
                                           "})"));
    if (!makeAssert)
        return;
    auto assertFunction = makeAssert->call({record});
    if (assertFunction)
        m_context->setGlobal(QStringLiteral("assert"), assertFunction.value());
}

void ScriptRunner::evaluate(const QString &script, const QString &sourceUrl)
{
    auto result = m_context->evaluate(script, sourceUrl);
    if (result)
        return;
    if (result.error().terminated && !m_context->group().ranOutOfMemory())
        m_stopped = true;
    m_pendingException = result.error();
}

QString ScriptRunner::scriptExceptionText(const JsError &exception)
{
    const QString line =
        exception.line > 0 ? QString::number(exception.line) : QStringLiteral("undefined");
    return QStringLiteral("Error at line #") + line + QStringLiteral(":\n") + exception.message;
}

} // namespace ulvo
