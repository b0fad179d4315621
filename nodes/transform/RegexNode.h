#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"
#include "records/OptionHolder.h"

#include <QStringList>

#include <atomic>
#include <memory>

namespace ulvo {

// The Regex node's settings: the pattern (a RegEx document) and the switches
// "regexnode.options.ignoreCase", "regexnode.options.multiline" and
// "regexnode.options.dotMatcheSingleLine" (all on in a new node; a missing one reads as off).
struct RegexPropertyWrapper
{
    static const QString ignoreCaseKey;
    static const QString multilineKey;
    static const QString dotMatchesLineSeparatorsKey;

    RegexPropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    Document regex;
};

// {"options": <holder>, "regex": <document>}; both are required.
void to_json(OrderedJson &json, const RegexPropertyWrapper &record);
void from_json(const OrderedJson &json, RegexPropertyWrapper &record);

class RegexNodeProperty : public Property<RegexPropertyWrapper>
{
public:
    static const QString key;
    RegexNodeProperty();
};

// Searches the first document at its input with the stored pattern (ICU syntax) and posts every
// match as a JSON array of its groups: the whole match, then each capture group that took part
// (groups that did not are left out, so later groups move up).
//
// The pattern is compiled at every run. A runaway pattern is ended by Stop: cancel() raises a
// flag that the engine's match callback polls. Matches whose JSON would pass a GrowthBound of the
// text (a lookahead capturing the rest of it at every position) fail the run with a warning.
class RegexNode : public Node
{
public:
    explicit RegexNode(Token token);
    NodeType nodeType() const override { return NodeType::Regex; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    void cancel() override;

    std::shared_ptr<RegexNodeProperty> regexProperty() const;

private:
    std::atomic<bool> m_canceled = false;
};

} // namespace ulvo
