#pragma once

#include <QObject>

namespace ulvo {

// Writes "ulvo: first window shown (processor time N ms)" to stderr once, when the first top-level
// widget paints, so a process that started `ulvo` (the start-up benchmark) can time it from exec
// and see the processor time the process used until then. Installed on the
// application only when ULVO_REPORT_FIRST_WINDOW is set; it removes itself after the report.
class FirstWindowReport : public QObject
{
public:
    static void installIfAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ulvo
