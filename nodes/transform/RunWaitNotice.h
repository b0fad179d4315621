#pragma once

#include "helpers/HelperBudget.h"

namespace ulvo {

class RunDelegate;

// While it lives, work of a node's run on this thread that waits for its turn in the helpers'
// shared budget (an XPath, JSONPath or Tidy run behind a large one) says so in the run's window,
// and the window's status area shows again what it showed once the turn has come.
class RunWaitNotice
{
public:
    // Said in the status area while the run waits.
    static const QString kWaitingText;

    explicit RunWaitNotice(RunDelegate *delegate);

private:
    HelperBudget::WaitNotice m_notice;
};

} // namespace ulvo
