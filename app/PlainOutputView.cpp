/*
 * Logs a run as plain text: payloads that reach enabled Print nodes and issues are appended to the
 * log, while the closing status goes to the run's delegate instead. runWillStart starts the clock
 * that runDidFinish reads, so it has to come first for the time to be right. Between them,
 * nodeDidRun follows the links from a node's outputs and hands what it finds to printMessage.
 */
#include "app/PlainOutputView.h"

#include "core/Node.h"
#include "core/Payload.h"
#include "core/Project.h"
#include "core/RunDelegate.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/Fonts.h"

#include <QTextBlockFormat>

namespace ulvo {

namespace {
QString levelTitle(ErrorLevel level)
{
    switch (level) {
    case ErrorLevel::Warning:
        return QObject::tr("Warning");
    case ErrorLevel::Error:
        return QObject::tr("Error");
    case ErrorLevel::Fatal:
        return QObject::tr("Fatal");
    case ErrorLevel::Info:
        return QObject::tr("Info");
    case ErrorLevel::Stop:
        return QObject::tr("Stop");
    }
    // Reached only by a value outside the cases above; the printed line then starts with the
    // colon.
    return {};
}
} // namespace

PlainOutputView::PlainOutputView(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("outputController"));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::codeFont(12));
    document()->setDocumentMargin(12);
}

void PlainOutputView::runWillStart()
{
    m_runTimer.start();
}

void PlainOutputView::nodeDidRun(const std::shared_ptr<Node> &node,
                                 const std::shared_ptr<Project> &project, const NodeResult &result)
{
    const auto links = project->links();
    for (const auto &port : node->ports()) {
        if (port->direction() != PortDirection::output)
            continue;
        const auto first = std::find_if(result.messages.begin(), result.messages.end(),
                                        [&](const Message &m) { return m.source == port; });
        if (first == result.messages.end())
            continue;
        // One output may have several links: two enabled Print nodes on it print the same payload
        // twice, and with no such target nothing is printed.
        for (const auto &link : links) {
            if (link->from() != port)
                continue;
            const auto target = link->to()->node();
            if (target && target->nodeType() == NodeType::Print && target->enabled())
                printMessage(first->payload);
        }
    }
}

void PlainOutputView::printIssue(const QString &message, ErrorLevel level,
                                 const std::shared_ptr<Node> &node)
{
    QString line = levelTitle(level) + QStringLiteral(": ") + message;
    if (node)
        line += QStringLiteral(" (") + node->displayName() + QLatin1Char(')');
    appendPlainText(line);
}

void PlainOutputView::printMessage(const std::shared_ptr<const PayloadType> &payload)
{
    if (payload)
        appendPlainText(payload->text());
}

void PlainOutputView::runDidFinish(const std::weak_ptr<RunDelegate> &delegate)
{
    // Without a started timer the time is 0; 1234 ms gives 1.234, shown as 1.23s.
    const double seconds = m_runTimer.isValid() ? m_runTimer.elapsed() / 1000.0 : 0.0;
    QTextBlockFormat paragraph;
    // The right tab makes the seconds end at position 280, however many digits they have.
    paragraph.setTabPositions({QTextOption::Tab(280, QTextOption::RightTab)});
    const AttributedText status(tr("Finished") + QLatin1Char('\t') +
                                    QString::number(seconds, 'f', 2) + QLatin1Char('s'),
                                {}, paragraph);
    if (auto receiver = delegate.lock())
        receiver->showStatus(status);
}

} // namespace ulvo
