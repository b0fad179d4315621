#include "nodes/live/ExitConditionScript.h"

#include "base/JsonText.h"

namespace ulvo {

ExitConditionScript::ExitConditionScript(const UlvoCtx::ManifestEntry *variables)
    : m_context(std::make_unique<JsContext>())
{
    m_context->group().limitMemory(JsContextGroup::userScriptMemoryLimit);
    if (!variables)
        return;
    for (const UlvoCtx::ManifestEntry &child : variables->children) {
        const auto json = child.jsonObject();
        if (!json)
            continue;
        // Parsed as JSON, never evaluated: a value cannot add code.
        auto value = m_context->parseJson(QString::fromUtf8(compactJson(*json)));
        if (value)
            m_context->setGlobal(child.key, value.value());
    }
}

void ExitConditionScript::arm()
{
    // The budget counts from each entry into the script, so a long session of quick calls
    // never runs out.
    m_context->group().limitCpuTime(cpuBudget);
    m_context->group().resetTerminated();
}

void ExitConditionScript::explain(JsError &error) const
{
    m_context->group().explainStop(error);
    if (error.terminated && !m_context->group().ranOutOfMemory()) {
        error.message = QStringLiteral("The exit condition ran longer than %1 s and was stopped")
                            .arg(cpuBudget.count() / 1000);
    }
}

JsResult<JsValue> ExitConditionScript::evaluate(const QString &source)
{
    arm();
    auto result = m_context->evaluate(source, QStringLiteral("exit-condition.js"));
    if (result)
        return result;
    JsError error = result.error();
    explain(error);
    return error;
}

JsResult<bool> ExitConditionScript::callExit(const QString &text, bool final)
{
    return callExit({m_context->makeString(text), m_context->makeBool(final)});
}

JsResult<bool> ExitConditionScript::callExit(const std::vector<JsValue> &arguments)
{
    const JsValue exit = m_context->global(QStringLiteral("exit"));
    if (!exit.isFunction())
        return false;
    arm();
    auto result = exit.call(arguments);
    if (result)
        return result->toBool();
    JsError error = result.error();
    explain(error);
    return error;
}

std::optional<QString> ExitConditionScript::check(const QString &source,
                                                  const UlvoCtx::ManifestEntry *variables)
{
    ExitConditionScript script(variables);
    auto result = script.evaluate(source);
    if (result)
        return std::nullopt;
    return errorText(result.error());
}

QString ExitConditionScript::errorText(const JsError &error)
{
    if (error.terminated)
        return error.message;
    const QString line = error.line > 0 ? QString::number(error.line) : QStringLiteral("undefined");
    return QStringLiteral("Error in exit condition at line #") + line + QStringLiteral(":\n") +
           error.message;
}

void ExitConditionScript::setConsoleLog(const JsValue &log)
{
    JsValue console = m_context->global(QStringLiteral("console"));
    if (!console.isObject()) {
        console = m_context->makeObject();
        m_context->setGlobal(QStringLiteral("console"), console);
    }
    console.setProperty(QStringLiteral("log"), log);
}

} // namespace ulvo
