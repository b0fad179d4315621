#include "nodes/transform/TidyUtil.h"

#include "nodes/transform/MarkupNesting.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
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

// Keeps what libtidy writes up to a bound, and past it only that there was more: libtidy has no
// way to stop writing, so the rest is dropped as it comes. Bytes arrive a call each, so room is
// made ahead of them.
class BoundedOutput
{
public:
    explicit BoundedOutput(qsizetype limit) : m_limit(limit)
    {
        tidyInitSink(&m_sink, this, &BoundedOutput::put);
    }
    BoundedOutput(const BoundedOutput &) = delete;
    BoundedOutput &operator=(const BoundedOutput &) = delete;

    TidyOutputSink *sink() { return &m_sink; }
    bool overflowed() const { return m_overflowed; }
    // What was written, up to the bound.
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        m_next = m_end = nullptr;
        return std::move(m_bytes);
    }

private:
    static void TIDY_CALL put(void *data, byte value)
    {
        auto *self = static_cast<BoundedOutput *>(data);
        if (self->m_next == self->m_end && !self->makeRoom())
            return;
        *self->m_next++ = char(value);
        ++self->m_used;
    }
    bool makeRoom()
    {
        if (m_used >= m_limit) {
            m_overflowed = true;
            return false;
        }
        m_bytes.resize(std::min(m_limit, std::max<qsizetype>(64 * 1024, 2 * m_used)));
        m_next = m_bytes.data() + m_used;
        m_end = m_bytes.data() + m_bytes.size();
        return true;
    }

    TidyOutputSink m_sink{};
    QByteArray m_bytes;
    char *m_next = nullptr;
    char *m_end = nullptr;
    qsizetype m_used = 0;
    qsizetype m_limit;
    bool m_overflowed = false;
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

std::optional<QString> TidyError::reasonLeftUncleaned() const
{
    switch (kind) {
    case Kind::TooDeep:
        return QStringLiteral("it is nested more than %1 levels deep").arg(TidyUtil::kMaximumDepth);
    case Kind::TooManyCopies:
        return QStringLiteral("cleaning would repeat its unclosed inline elements more than %1 "
                              "times")
            .arg(TidyUtil::kMaximumCopies);
    case Kind::Unclear:
        return QStringLiteral("a processing instruction in it can end in two places");
    case Kind::TooLarge:
        return QStringLiteral("cleaned, it would be more than %1 MB")
            .arg(TidyUtil::kMaximumOutputSize >> 20);
    case Kind::Failed:
        break;
    }
    return std::nullopt;
}

Result<QString, TidyError> TidyUtil::tidyString(const QString &text, OutputType outputType,
                                                QString *diagnostics, qsizetype maximumOutputSize)
{
    const QByteArray utf8 = text.toUtf8();
    const auto nesting = MarkupNesting::measure(
        utf8,
        outputType == OutputType::XML ? MarkupNesting::Syntax::Xml : MarkupNesting::Syntax::Html,
        {kMaximumDepth, kMaximumCopies});
    if (!nesting)
        return TidyError{TidyError::Kind::Unclear};
    if (nesting->depth > kMaximumDepth)
        return TidyError{TidyError::Kind::TooDeep};
    if (nesting->copies > kMaximumCopies)
        return TidyError{TidyError::Kind::TooManyCopies};

    TidyDocHandle document(tidyCreate(), &tidyRelease);
    if (!document)
        return TidyError{};
    for (const PinnedOptions &option : optionsFor(outputType)) {
        if (!tidyOptParseValue(document.get(), option.name, option.value))
            return TidyError{};
    }

    TidyBufferHandle errors;
    TidyBufferHandle input;
    BoundedOutput output(maximumOutputSize);
    tidySetErrorBuffer(document.get(), errors.get());
    if (!utf8.isEmpty())
        tidyBufAppend(input.get(), const_cast<char *>(utf8.constData()), uint(utf8.size()));

    int status = tidyParseBuffer(document.get(), input.get());
    if (status >= 0)
        status = tidyCleanAndRepair(document.get());
    if (status >= 0)
        status = tidySaveSink(document.get(), output.sink());
    if (diagnostics)
        *diagnostics = errors.text();
    const QByteArray bytes = output.take();
    if (output.overflowed())
        return TidyError{TidyError::Kind::TooLarge};
    if (status < 0 || bytes.isEmpty())
        return TidyError{};
    return QString::fromUtf8(bytes);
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
