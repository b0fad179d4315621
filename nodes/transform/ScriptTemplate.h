#pragma once

#include "records/ManifestEntry.h"

#include <QString>

namespace ulvo {

// Fills the template tokens of a script's source with the values of a variable context, so that
// no value can end the literal it lands in or add code of its own:
//
// - inside a string or template literal the value's text goes in as string content, every
//   character other than an ASCII letter, digit or "_" written as a \uXXXX escape;
// - anywhere else (code, comments, regular expressions) the value goes in as a JavaScript literal
//   of its JSON value (a string, number, boolean, null, array or object), written with the same
//   escapes.
//
// So `var host = "{{env.host}}";` and `var host = {{env.host}};` both give the script the
// variable's text. A token the context cannot resolve stays in the source as written.
// Stateless; safe on any thread.
class ScriptTemplate
{
public:
    ScriptTemplate() = delete;

    static QString resolve(const QString &source, const UlvoCtx::ManifestEntry &context);

    // `text` as the content of a JavaScript string literal of any quote kind.
    static QString stringContent(const QString &text);
    // `json` as a JavaScript literal; strings (and member names) escaped as by stringContent.
    static QString literal(const OrderedJson &json);
};

} // namespace ulvo
