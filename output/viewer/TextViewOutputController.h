#pragma once

#include "base/Error.h"
#include "output/viewer/AccessoryStrip.h"
#include "output/viewer/ContentBlock.h"
#include "output/viewer/OutputBlocks.h"
#include "output/viewer/OutputTextStorage.h"
#include "platform/theme/NamedColors.h"

#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QVariantAnimation;
class QToolButton;

namespace ulvo {

class EditorTheme;
class Node;
class OptionHolder;
class OutputFindBar;
class OutputHighlighter;
class OutputTextView;
class PayloadType;
class PreviewController;
class TextViewOutputBar;
class Port;
class RunSession;
struct AttachementOption;

// The Output pane of a document window: every run leaves its trace here, one block per payload
// that reaches an Out node and one notice per reported issue, in the order the reports arrive.
// Blocks fold from the strip on the left, which also numbers each block's own lines; the bar
// below clears the output, switches wrapping and opens the find bar.
//
// The window's container clears the pane when Run is pressed and has it show each run's
// session, whose signals arrive on the main thread in report order:
//
//     output->clear();           // Run pressed, before the runner exists
//     output->showRun(session);  // runWillStart, printIssue, printMessage, runDidFinish
//
// Payloads are rendered on worker threads and appended in bounded slices, so a body of tens of
// megabytes never stalls the window; the order of blocks and notices stays the order of the
// reports. When the run has finished the printed blocks are highlighted by the highlighter
// service, off the main thread. Main thread only.
class TextViewOutputController : public QWidget, public AccessoryStripDelegate
{
    Q_OBJECT

public:
    explicit TextViewOutputController(QWidget *parent = nullptr);
    ~TextViewOutputController() override;

    // Connects the run entries below to the session's reports, for as long as it exists.
    void showRun(RunSession *session);

    // Run entries.
    void clear();
    void runWillStart();
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node);
    // Prints one payload that left `port`, with an Out node's options (all switches on without).
    void printMessage(const std::shared_ptr<const PayloadType> &payload,
                      const std::shared_ptr<Port> &port,
                      const std::shared_ptr<const OptionHolder> &outNodeOptions);
    // Has the printed blocks highlighted once everything before is in.
    void runDidFinish();

    // The editor theme or a setting changed.
    void applyTheme(const EditorTheme &theme);
    void globalSettingDidChange(const QString &key);

    // The bar's actions, and those menus may send.
    void clearOutput();
    void setWrapping(bool wrapping);
    bool wrapping() const { return m_wrapping; }
    void openFind();
    // Selects the next (or previous) match of `text`; a match inside a folded block unfolds it.
    bool findInText(const QString &text, QTextDocument::FindFlags flags = {});
    // Scrolls to the end of the text, animated.
    void scrollToEnd();

    // Lays a rendered preview of `previewable` over the output, in place of any open one; the
    // output text is hidden while it shows. Closed by its "Exit Preview" (animated), by a new
    // run and by clearing the output.
    void openPreview(const Previewable &previewable);
    void closePreview(bool animated);
    PreviewController *previewController() const;

    // Folding, for the strip.
    bool isBlockHidden(const QString &tag) const override;
    void toggleBlock(const QString &tag) override;

    OutputTextStorage *textStorage() const { return m_storage; }
    OutputTextView *textView() const { return m_textView; }
    AccessoryStrip *accessoryStrip() const { return m_strip; }
    OutputHighlighter *highlighter() const { return m_highlighter; }
    OutputFindBar *findBar() const { return m_findBar; }

    // From now on a pane that closes leaves its text to the end of the process instead of
    // freeing it: tearing down the document of a body of millions of lines takes seconds that a
    // quitting application should not spend. Call once nothing will be shown any more.
    static void leaveTextToProcessExit();

    // Call once as the process starts, before big texts come and go: fixes the C library's
    // allocation thresholds so that an output document's text buffer, which grows by doubling,
    // is never copied whole on the main thread (see its definition for why).
    static void settleAllocator();

    // True while something printed waits to be rendered or appended.
    bool isPrinting() const { return !m_jobs.empty(); }
    // True while printed text is being given the named colours of the current theme.
    bool isRecolouring() const { return m_recolourFrom >= 0; }

signals:
    // Everything reported so far is in the text.
    void printed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Job
    {
        quint64 generation = 0;
        bool ready = false;
        // Appended one after the other; `start` is where the first one began.
        std::deque<OutputTextStorage::PendingAppend> parts;
        int start = -1;
        // Called once the first part has begun to go in, and once all of them are in.
        std::function<void(int start)> began;
        std::function<void(int start)> done;
        // The size of what is being rendered, when it is known before (a response body's bytes).
        std::optional<qint64> bytes;
        // Its first lines are in `parts` while its worker still renders the rest: once they are
        // in, the queue waits for the rest as it waits for a job that is not ready.
        bool open = false;
        // The appearance its named colours were resolved for when it was made.
        NamedColors::Appearance appearance = NamedColors::Appearance::Light;
    };

    // Queues the header of a printed block, the notices about it (`notice`, the rendering's own,
    // and whether it is too long to highlight) and `rendering`, the whole of it or, with `open`,
    // its first lines; `length` is the length of the whole rendering.
    void beginBlock(Job &job, const Port &port, const std::optional<Previewable> &preview,
                    ContentBlock block, qsizetype length, bool indentEnabled,
                    OutputTextStorage::PendingAppend rendering, bool open,
                    std::optional<QString> notice);
    // Queues the rest of an open job's rendering (or nothing more) and the lines that close it,
    // with a notice that came only with the rest.
    void endBlock(Job &job, std::optional<OutputTextStorage::PendingAppend> rest,
                  std::optional<QString> notice);

    void enqueue(std::shared_ptr<Job> job);
    void pump();
    void schedulePump();
    bool handleLink(const AttachementOption &link);
    void showNoOutputMessage(bool shown);
    // Whether the queue waits for a rendering: once the wait is noticeable a progress line
    // stands where the block will go, and the run's session hears of it until it gives way.
    void updateWaiting();
    void showProgressLine();
    void removeProgressLine();
    void applyFontSize();
    // Gives the text from `position` on its named colours in the current appearance, in slices
    // of a few milliseconds per turn of the event loop.
    void recolourFrom(int position);
    void recolourSlice();

    OutputTextStorage *m_storage;
    OutputTextView *m_textView;
    AccessoryStrip *m_strip;
    OutputFindBar *m_findBar;
    TextViewOutputBar *m_bar;
    QToolButton *m_wrapButton;
    QLabel *m_noOutputMessage;
    // The appearance of the theme the output is shown in, which its named colours take.
    NamedColors::Appearance m_appearance = NamedColors::Appearance::Light;
    OutputHighlighter *m_highlighter;

    bool m_wrapping = true;
    bool m_shouldClear = false;
    quint64 m_generation = 0;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_pumpScheduled = false;
    QPointer<RunSession> m_session;
    QPointer<PreviewController> m_preview;
    QTimer *m_progressDelay;
    // Where the progress line starts; -1 while none is shown.
    int m_progressStart = -1;
    // Where recolouring goes on; -1 while the text has every named colour right.
    int m_recolourFrom = -1;
    NamedColorChanges m_colourChanges;
    bool m_recolourScheduled = false;
    QVariantAnimation *m_scrollAnimation = nullptr;
    int m_scrollFrom = 0;
};

} // namespace ulvo
