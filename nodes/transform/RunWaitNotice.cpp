#include "nodes/transform/RunWaitNotice.h"

#include "graph/RunDelegate.h"
#include "platform/text/AttributedText.h"

namespace ulvo {

const QString RunWaitNotice::kWaitingText =
    QStringLiteral("Waiting for another XPath, JSONPath or Tidy run to finish");

RunWaitNotice::RunWaitNotice(RunDelegate *delegate)
    : m_notice([delegate](bool waiting) {
          if (!delegate)
              return;
          if (waiting)
              delegate->showWaiting(AttributedText(kWaitingText));
          else
              delegate->endWaiting();
      })
{}

} // namespace ulvo
