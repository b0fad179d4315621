#include "TidyCleaner.h"

#include "helpers/HelperProtocol.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <climits>
#include <memory>
#include <string>
#include <type_traits>

namespace ulvo::tidyhelper {

namespace {

using TidyDocHandle = std::unique_ptr<std::remove_pointer_t<TidyDoc>, decltype(&tidyRelease)>;

// libtidy hands its answer over a byte a call; this gathers the bytes into pieces for the writer,
// up to the answer's limit.
class PieceSink
{
public:
    explicit PieceSink(const TidyCleaner::Answer &answer) : m_answer(answer)
    {
        m_piece.reserve(pieceSize);
        tidyInitSink(&m_sink, this, &PieceSink::put);
    }
    PieceSink(const PieceSink &) = delete;
    PieceSink &operator=(const PieceSink &) = delete;

    TidyOutputSink *sink() { return &m_sink; }
    // Hands on what is left; false when the writer gave up at some point.
    bool finish()
    {
        flush();
        return !m_broken;
    }
    bool overflowed() const { return m_overflowed; }
    std::size_t size() const { return m_size; }

private:
    static constexpr std::size_t pieceSize = 64 * 1024;

    static void TIDY_CALL put(void *data, byte value)
    {
        auto *self = static_cast<PieceSink *>(data);
        if (self->m_overflowed || self->m_broken)
            return;
        if (self->m_size == self->m_answer.limit) {
            self->m_overflowed = true;
            if (self->m_answer.overflowed)
                self->m_answer.overflowed();
            return;
        }
        self->m_piece.push_back(char(value));
        ++self->m_size;
        if (self->m_piece.size() == pieceSize)
            self->flush();
    }
    void flush()
    {
        if (!m_piece.empty() && !m_broken && !m_answer.write(m_piece))
            m_broken = true;
        m_piece.clear();
    }

    const TidyCleaner::Answer &m_answer;
    TidyOutputSink m_sink{};
    std::string m_piece;
    std::size_t m_size = 0;
    bool m_overflowed = false;
    bool m_broken = false;
};

void TIDY_CALL dropByte(void *, byte)
{}

bool isElement(TidyNode node)
{
    const TidyNodeType type = tidyNodeGetType(node);
    return type == TidyNode_Start || type == TidyNode_StartEnd;
}

// Whether an element of the tree lies more than `limit` elements deep. A walk by parent and
// sibling links, since the tree may be deeper than a recursion could go.
bool nestedDeeperThan(TidyDoc document, int limit)
{
    const TidyNode root = tidyGetRoot(document);
    // The elements holding `node`.
    int depth = 0;
    TidyNode node = root ? tidyGetChild(root) : nullptr;
    while (node) {
        const bool element = isElement(node);
        if (element && depth + 1 > limit)
            return true;
        if (const TidyNode child = tidyGetChild(node)) {
            depth += element ? 1 : 0;
            node = child;
            continue;
        }
        while (!tidyGetNext(node)) {
            node = tidyGetParent(node);
            if (!node || node == root)
                return false;
            depth -= isElement(node) ? 1 : 0;
        }
        node = tidyGetNext(node);
    }
    return false;
}

} // namespace

int TidyCleaner::clean(std::string_view markup, OutputType type, const Answer &answer)
{
    if (markup.size() > UINT_MAX)
        return helper::status::failed;
    TidyDocHandle document(tidyCreate(), &tidyRelease);
    if (!document)
        return helper::status::failed;
    for (const PinnedOption &option : commonOptions) {
        if (!tidyOptParseValue(document.get(), option.name, option.value))
            return helper::status::failed;
    }
    for (const PinnedOption &option : outputOptions(type)) {
        if (!tidyOptParseValue(document.get(), option.name, option.value))
            return helper::status::failed;
    }
    TidyOutputSink diagnostics{};
    tidyInitSink(&diagnostics, nullptr, &dropByte);
    tidySetErrorSink(document.get(), &diagnostics);

    // libtidy reads the markup where it is; the buffer is detached before it could be freed.
    TidyBuffer input{};
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(markup.data())),
                  uint(markup.size()));
    int status = tidyParseBuffer(document.get(), &input);
    tidyBufDetach(&input);
    if (status < 0)
        return helper::status::failed;
    if (nestedDeeperThan(document.get(), maximumDepth))
        return tooDeepStatus;

    PieceSink output(answer);
    status = tidyCleanAndRepair(document.get());
    if (status >= 0)
        status = tidySaveSink(document.get(), output.sink());
    const bool written = output.finish();
    if (output.overflowed())
        return helper::status::tooLarge;
    if (status < 0 || !written || output.size() == 0)
        return helper::status::failed;
    return helper::status::done;
}

} // namespace ulvo::tidyhelper
