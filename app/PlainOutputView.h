#pragma once

#include "core/Error.h"
#include "core/NodeResult.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <memory>

namespace ulvo {

class Node;
class OutNodeProperty;
class PayloadType;
class Port;
class Project;
class RunDelegate;

// The Output pane's content until the output viewer arrives: a plain text log of what Out nodes
// print and of the run's issues, and the run's closing status line. Main thread only.
class PlainOutputView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainOutputView(QWidget *parent = nullptr);

    void runWillStart();
    // Lets every enabled Out node linked to one of the node's outputs print the first message
    // the node posted on that output.
    void nodeDidRun(const std::shared_ptr<Node> &node, const std::shared_ptr<Project> &project,
                    const NodeResult &result);
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node);
    void printMessage(const std::shared_ptr<const PayloadType> &payload);
    // Hands "Finished", a tab and the run's seconds to the run's delegate as its status line.
    void runDidFinish(const std::weak_ptr<RunDelegate> &delegate);

private:
    QElapsedTimer m_runTimer;
};

} // namespace ulvo
