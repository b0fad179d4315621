#pragma once

#include "HelperRuntime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ulvo::xpathhelper {

// One XPath query over one document with libxml2, in the ulvo-xpath helper. The document is parsed
// as XML in recovery mode, with no network access, no external DTD and no entity substitution;
// a document libxml2 did not read to its end is answered as cut and not queried. The query is
// evaluated from the root element with the root's own prefixed namespaces and then the request's
// (which win) registered. The answer (XPathProtocol.h) is written as it is made: a
// selection is measured first and refused past its limit, then each text is built and written in
// turn, so no list of them is ever held.
class XPathEvaluator
{
public:
    struct Request
    {
        std::string query;
        std::vector<std::pair<std::string, std::string>> namespaces;
        // Where the document begins in the input.
        std::size_t documentOffset = 0;
    };

    // The request at the head of `input`, or false when it is not one.
    static bool readRequest(std::string_view input, Request &request);

    // Answers the request over the document at the end of `input`, which is freed once parsed.
    // False when standard output went away.
    static bool answer(const Request &request, std::string &&input, std::uint64_t selectionLimit,
                       helper::AnswerWriter &out);
};

} // namespace ulvo::xpathhelper
