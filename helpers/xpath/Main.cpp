// ulvo-xpath: parses one document with libxml2 and evaluates one XPath query over it for the
// application, inside limits of its own, so that whatever a document or query makes of libxml2
// (a tree of tiny elements at thirty times the text, a string built from the document a hundred
// times over, a query that takes the square of the document's size) ends this process and never
// the application. The protocol is in helpers/XPathProtocol.h.

#include "HelperRuntime.h"
#include "XPathEvaluator.h"
#include "helpers/HelperProtocol.h"
#include "helpers/XPathProtocol.h"

#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using ulvo::helper::HelperRuntime;

// libxml2 answers a failed allocation by failing the step it was in, which would reach the
// application as a parse or query error; here it ends the process as the memory limit.
void *allocate(size_t size)
{
    void *memory = std::malloc(size);
    if (!memory && size != 0)
        HelperRuntime::outOfMemory();
    return memory;
}

void *reallocate(void *memory, size_t size)
{
    void *moved = std::realloc(memory, size);
    if (!moved && size != 0)
        HelperRuntime::outOfMemory();
    return moved;
}

char *duplicate(const char *text)
{
    char *copy = ::strdup(text);
    if (!copy)
        HelperRuntime::outOfMemory();
    return copy;
}

} // namespace

int main(int argc, char **argv)
{
    namespace status = ulvo::helper::status;
    using ulvo::xpathhelper::XPathEvaluator;

    constexpr std::string_view usage =
        "usage: ulvo-xpath --selection-limit <bytes> --address-space <bytes> --cpu-seconds <s> "
        "--answer-limit <bytes> --parent <pid>\n";
    unsigned long long selectionLimit = 0;
    const auto common = HelperRuntime::start(
        argc, argv, usage,
        [&selectionLimit](std::string_view name, const char *value) {
            if (name != ulvo::xpathhelper::selectionLimitArgument || selectionLimit != 0)
                return false;
            selectionLimit = HelperRuntime::positiveNumber(value);
            return selectionLimit != 0;
        },
        [&selectionLimit] { return selectionLimit != 0; });
    if (xmlMemSetup(&std::free, &allocate, &reallocate, &duplicate) != 0)
        HelperRuntime::exitWith(status::notRun);

    std::string input;
    if (!HelperRuntime::readAll(STDIN_FILENO, input))
        HelperRuntime::exitWith(status::failed);
    XPathEvaluator::Request request;
    if (!XPathEvaluator::readRequest(input, request))
        HelperRuntime::exitWith(status::failed);
    ulvo::helper::AnswerWriter out(common.answerLimit);
    if (!XPathEvaluator::answer(request, std::move(input), selectionLimit, out))
        HelperRuntime::exitWith(status::failed);
    HelperRuntime::exitWith(status::done);
}
