#pragma once

#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/Property.h"
#include "graph/RunDelegate.h"
#include "graph/RunSession.h"
#include "output/viewer/TextViewOutputController.h"
#include "platform/text/AttributedText.h"
#include "records/Document.h"
#include "records/DocumentPayload.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "records/OptionHolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace ulvo::test {

// A node that posts one payload on its only output and may report an error while it runs.
class PostingNode : public Node
{
public:
    PostingNode(Token token, NodeType type, PortType outputType,
                std::shared_ptr<const PayloadType> payload)
        : Node(token), m_type(type), m_payload(std::move(payload))
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 8);
        addPort(outputType, {PortMessageType::Document}, PortDirection::output, 8);
    }
    NodeType nodeType() const override { return m_type; }
    std::shared_ptr<Port> output() const { return ports().at(1); }
    std::shared_ptr<Port> input() const { return ports().at(0); }

    NodeResult execute(Project &project, RunDelegate *delegate) override
    {
        project.messageBus().post(Message{nullptr, nullptr, m_payload}, output());
        if (!issue.isEmpty() && delegate)
            delegate->printIssue(issue, ErrorLevel::Error, shared_from_this(), std::nullopt);
        return Node::execute(project, delegate);
    }

    QString issue;

private:
    NodeType m_type;
    std::shared_ptr<const PayloadType> m_payload;
};

// An Out node as the viewer sees one: the Print kind, one input and its options property in its
// stored form.
class TestOutNode : public Node
{
public:
    explicit TestOutNode(Token token, bool highlight = true) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 8);
        OptionHolder options;
        for (const char *key :
             {"outnode.options.highlightEnabled", "outnode.options.lineNumberEnabled",
              "outnode.options.renderMarkdown", "outnode.options.formatPrettifyJson"})
            options.setBool(true, QLatin1String(key));
        options.setBool(highlight, QStringLiteral("outnode.options.highlightEnabled"));
        OrderedJson record = OrderedJson::object();
        record["options"] = options.toJson().value();
        addProperty(std::make_shared<Property<OrderedJson>>(
            PropertyKey{QStringLiteral("outnode.property")}, record));
    }
    NodeType nodeType() const override { return NodeType::Print; }
    std::shared_ptr<Port> input() const { return ports().at(0); }
};

inline std::shared_ptr<const PayloadType> document(DocumentLang language, const QString &body)
{
    return std::make_shared<DocumentPayload>(Document(language, body, StringEncoding::utf8));
}

// A small HTML response body in `folder` that came from `address`: a payload with a preview.
inline std::shared_ptr<MediaPayload> htmlBody(const QTemporaryDir &folder, const QString &address)
{
    const QString path = folder.filePath(QStringLiteral("body.html"));
    const QByteArray body("<!DOCTYPE html><p>Hello</p>");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(body), body.size());
    file.close();
    return std::make_shared<MediaPayload>(
        std::make_shared<Media>(std::nullopt, QStringLiteral("text/html; charset=utf-8"),
                                QUrl::fromLocalFile(path), QUrl(address), body.size()));
}

inline void connect(Project &project, const std::shared_ptr<Port> &from,
                    const std::shared_ptr<Port> &to)
{
    auto link = Link::make(from, to);
    ASSERT_TRUE(link.ok());
    project.appendLink(link.value());
}

// One run of a project through the real runner on its own thread, shown by the viewer as a
// document window shows it; keeps the status lines the session hands to the window.
struct ShownRun
{
    RunSession session;
    QStringList statusLines;

    ShownRun(TextViewOutputController &viewer, const std::shared_ptr<Project> &project,
             RunSession::Clock clock = {})
    {
        if (clock)
            session.setClock(std::move(clock));
        QObject::connect(&session, &RunSession::statusTextChanged,
                         [this](const AttributedText &line) { statusLines.append(line.text()); });
        viewer.clear();
        viewer.showRun(&session);
        auto runner = std::make_shared<ProjectRunner>(project, session.delegate());
        EXPECT_TRUE(runner->start());
        runner->wait();
        // The status line is the session's last report of a run. A body of megabytes takes a
        // while to go in on a loaded machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !statusLines.isEmpty() && !viewer.isPrinting(); },
                                    120000));
    }
};

} // namespace ulvo::test
