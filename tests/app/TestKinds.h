#pragma once

#include "graph/Node.h"
#include "graph/Project.h"
#include "platform/text/AttributedText.h"
#include "records/Payload.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace ulvo::test {

// A text payload: enough of one for the output to print.
class TextPayload final : public PayloadType
{
public:
    explicit TextPayload(QString text) : m_text(std::move(text)) {}

    AttributedText render(const TextAttributes &, const PayloadFormattingOptions &) const override
    {
        return AttributedText(m_text);
    }
    void write(const QString &, bool) const override {}
    QString suggestedFileName() const override { return QStringLiteral("text.txt"); }
    QString text() const override { return m_text; }
    ContentType contentType() const override { return ContentType::Text; }
    std::optional<DocumentLang> language() const override { return std::nullopt; }
    std::optional<Previewable> preview() const override { return std::nullopt; }
    QString bodyText() const override { return m_text; }
    QStringList curlArguments() const override { return {}; }
    bool showsLineNumbers() const override { return false; }

private:
    QString m_text;
};

// A node for the shell's runs: posts a text on its Document output, or does what `behaviour`
// says (on the runner's thread). Its kind is a parameter, so the same class stands in for a
// source, a deferring Browser node and an Out node.
class ShellTestNode : public Node
{
public:
    using Behaviour = std::function<NodeResult(ShellTestNode &, Project &, RunDelegate *)>;

    ShellTestNode(Token token, NodeType type) : Node(token), m_type(type)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    }

    NodeType nodeType() const override { return m_type; }
    std::shared_ptr<Port> input() const { return ports().at(0); }
    std::shared_ptr<Port> output() const { return ports().at(1); }

    NodeResult execute(Project &project, RunDelegate *delegate) override
    {
        if (behaviour)
            return behaviour(*this, project, delegate);
        Message message;
        message.payload = std::make_shared<TextPayload>(text);
        project.messageBus().post(message, output());
        NodeResult result;
        result.messages = project.messages(*this, PortDirection::output);
        return result;
    }

    void cancel() override { canceled = true; }

    QString text = QStringLiteral("hello");
    Behaviour behaviour;
    std::atomic<bool> canceled = false;

private:
    NodeType m_type;
};

inline std::shared_ptr<ShellTestNode> makeNode(const QString &id, NodeType type = NodeType::Hash)
{
    auto node = Node::make<ShellTestNode>(type);
    node->setId(id);
    return node;
}

inline void connect(Project &project, const std::shared_ptr<ShellTestNode> &from,
                    const std::shared_ptr<ShellTestNode> &to)
{
    auto made = Link::make(from->output(), to->input());
    if (made)
        project.appendLink(made.value());
}

} // namespace ulvo::test
