#pragma once

#include "platform/text/AttributedText.h"

#include <QFrame>
#include <QWidget>

#include <memory>

class QTextDocument;
class QTimer;

namespace ulvo {

class ProgressBarView;
class RunSession;

enum class ToolbarStatus { Busy, Paused, Ready };

// The one-line status text of the status view: rich enough for the run's closing line (a tab
// with a right-aligned stop), drawn on one line without wrapping. A text wider than the field
// is cut with "…" at the width shown, and then shows whole as the field's tool tip.
class StatusTextField : public QWidget
{
    Q_OBJECT

public:
    explicit StatusTextField(QWidget *parent = nullptr);
    ~StatusTextField() override;

    void setAttributedText(const AttributedText &text);
    // The whole text.
    QString text() const { return m_text.text(); }
    // The text as drawn, with its ellipsis when it is cut.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    AttributedText m_text;
    std::unique_ptr<QTextDocument> m_shown;
};

// The small spinner shown while a run is busy; it animates only while shown and started.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

// What fills the status view: the status text, the spinner and the progress bar.
class ToolbarStatusContentView : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarStatusContentView(QWidget *parent = nullptr);

    // Both may be called from any thread; the change is applied on the main thread, in the
    // order the calls were made.
    void setStatus(ToolbarStatus status);
    void setStatusText(const AttributedText &text);

    StatusTextField *statusText() const { return m_statusText; }
    BusyIndicator *progressIndicator() const { return m_progressIndicator; }
    ProgressBarView *progressBar() const { return m_progressBar; }
    // Room kept right of the text: 10 points, 30 while the spinner shows.
    int textTrailingInset() const { return m_textTrailingInset; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStatus(ToolbarStatus status);
    void layoutChildren();

    BusyIndicator *m_progressIndicator;
    ProgressBarView *m_progressBar;
    StatusTextField *m_statusText;
    int m_textTrailingInset = 10;
};

// The rounded box in the middle of the document window's toolbar that shows how a run goes:
// "Ready" or "Running" (or a message of the run), a spinner while busy, and a progress bar.
class ToolbarStatusView : public QFrame
{
    Q_OBJECT

public:
    explicit ToolbarStatusView(QWidget *parent = nullptr);

    ToolbarStatusContentView *contentView() const { return m_contentView; }
    // From any thread: the bar's progress, rounded down to a whole percentage.
    void setProgress(double percent, bool animated);
    // Follows the session's run, for as long as it exists: "Running" with the spinner and a
    // growing bar, then "Ready" with a full bar that fades, then the run's status line, which
    // begins "Failed" instead of "Finished" after an issue of level Error, Fatal or Stop, and
    // "Stopped" after noteStopped().
    void showRun(RunSession *session);
    // The user stopped the run shown.
    void noteStopped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class RunEnd { Finished, Failed, Stopped };

    AttributedText closingLine(const AttributedText &line) const;

    ToolbarStatusContentView *m_contentView;
    RunEnd m_runEnd = RunEnd::Finished;
};

} // namespace ulvo
