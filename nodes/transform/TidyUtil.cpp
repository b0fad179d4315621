#include "nodes/transform/TidyUtil.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <memory>

namespace ulvo {

namespace {

using TidyDocHandle = std::unique_ptr<std::remove_pointer_t<TidyDoc>, decltype(&tidyRelease)>;

// A libtidy buffer, initialised before use so that freeing it is always valid.
class TidyBufferHandle
{
public:
    TidyBufferHandle() { tidyBufInit(&m_buffer); }
    ~TidyBufferHandle() { tidyBufFree(&m_buffer); }
    TidyBufferHandle(const TidyBufferHandle &) = delete;
    TidyBufferHandle &operator=(const TidyBufferHandle &) = delete;

    TidyBuffer *get() { return &m_buffer; }
    QString text() const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(m_buffer.bp),
                                 qsizetype(m_buffer.size));
    }

private:
    TidyBuffer m_buffer{};
};

struct PinnedOptions
{
    const char *name;
    const char *value;
};

const PinnedOptions kCommonOptions[] = {
    {"force-output", "yes"}, {"tidy-mark", "no"}, {"indent", "auto"},        {"indent-spaces", "2"},
    {"wrap", "0"},           {"newline", "LF"},   {"char-encoding", "utf8"}, {"quiet", "yes"},
    {"show-warnings", "no"}, {"show-info", "no"},
};

QList<PinnedOptions> optionsFor(TidyUtil::OutputType outputType)
{
    QList<PinnedOptions> options(std::begin(kCommonOptions), std::end(kCommonOptions));
    switch (outputType) {
    case TidyUtil::OutputType::HTML:
        options.append(PinnedOptions{"output-html", "yes"});
        break;
    case TidyUtil::OutputType::XHTML:
        options.append(PinnedOptions{"output-xhtml", "yes"});
        break;
    case TidyUtil::OutputType::XML:
        options.append(PinnedOptions{"input-xml", "yes"});
        options.append(PinnedOptions{"output-xml", "yes"});
        break;
    }
    return options;
}

} // namespace

std::optional<QString> TidyUtil::tidyString(const QString &text, OutputType outputType,
                                            QString *diagnostics)
{
    TidyDocHandle document(tidyCreate(), &tidyRelease);
    if (!document)
        return std::nullopt;
    for (const PinnedOptions &option : optionsFor(outputType)) {
        if (!tidyOptParseValue(document.get(), option.name, option.value))
            return std::nullopt;
    }

    TidyBufferHandle errors;
    TidyBufferHandle input;
    TidyBufferHandle output;
    tidySetErrorBuffer(document.get(), errors.get());
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty())
        tidyBufAppend(input.get(), const_cast<char *>(utf8.constData()), uint(utf8.size()));

    int status = tidyParseBuffer(document.get(), input.get());
    if (status >= 0)
        status = tidyCleanAndRepair(document.get());
    if (status >= 0)
        status = tidySaveBuffer(document.get(), output.get());
    if (diagnostics)
        *diagnostics = errors.text();
    if (status < 0 || !output.get()->bp)
        return std::nullopt;
    return output.text();
}

QStringList TidyUtil::commandLineOptions(OutputType outputType)
{
    QStringList arguments;
    for (const PinnedOptions &option : optionsFor(outputType))
        arguments << QStringLiteral("--") + QLatin1String(option.name)
                  << QLatin1String(option.value);
    return arguments;
}

} // namespace ulvo
