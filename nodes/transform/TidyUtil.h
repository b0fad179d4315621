#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

// Cleans and re-indents markup with libtidy. The options are pinned so the result does not depend
// on a user's tidy configuration:
//   force-output yes, tidy-mark no, indent auto, indent-spaces 2, wrap 0, newline LF,
//   char-encoding utf8, quiet yes, show-warnings no, show-info no,
//   and by output type: output-html yes (HTML), output-xhtml yes (XHTML),
//   input-xml yes with output-xml yes (XML).
// Any thread; every call sets up its own document.
class TidyUtil
{
public:
    enum class OutputType { HTML = 0, XHTML = 1, XML = 2 };

    // The cleaned text; none when libtidy produced nothing. What libtidy reported about the
    // input goes to `diagnostics` when given.
    static std::optional<QString> tidyString(const QString &text, OutputType outputType,
                                             QString *diagnostics = nullptr);

    // The same options as tidy(1) command-line arguments, for comparing with the tool.
    static QStringList commandLineOptions(OutputType outputType);
};

} // namespace ulvo
