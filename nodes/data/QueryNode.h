#pragma once

#include "graph/Node.h"

#include <QString>

#include <optional>

namespace ulvo {

// The value of a query parameter: percent-encoded sequences decoded as UTF-8 ("+" stays);
// none when a sequence is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecodedUtf8(const QString &text);

// Splits a one-line URL or query string at its input into one row per "name=value" parameter
// (values percent-decoded; empty values dropped) and posts them as a collection, at every run.
// It keeps a note record like a Label node, which it never reads.
class QueryNode : public Node
{
public:
    explicit QueryNode(Token token);
    NodeType nodeType() const override { return NodeType::Query; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
};

} // namespace ulvo
