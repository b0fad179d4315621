#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

// The touch bar of a document window as a model: Linux has no touch bar, so its items are kept
// with their state and reach the same actions as the toolbar and menus (Run, Stop and the pane
// selector), which is what the window shows instead.
class TouchBarModel
{
public:
    // The items in their default order.
    static QStringList defaultItemIdentifiers();
    static QString customizationIdentifier();

    bool runButtonEnabled() const { return m_runEnabled; }
    bool stopButtonEnabled() const { return m_stopEnabled; }
    // Set while the runner executes; clear once it finished or paused for a session.
    void setRunning(bool running);

    // Segment 0 Inspect, 1 Output, 2 Doc.
    int selectedPaneSegment() const { return m_selectedSegment; }
    void setSelectedPaneSegment(int segment) { m_selectedSegment = segment; }

private:
    bool m_runEnabled = true;
    bool m_stopEnabled = false;
    int m_selectedSegment = 0;
};

} // namespace ulvo
