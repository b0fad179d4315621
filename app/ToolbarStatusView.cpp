/*
 * Turns the signals of a RunSession into a status line, a spinner and a progress bar inside a
 * rounded box. ToolbarStatusView listens to the session and tracks how the run ended; it passes
 * changes to the content view, whose setters queue them on the event loop, so texts, spinner and
 * bar change in request order. A new status also changes the room left for the text, and
 * StatusTextField cuts its line again whenever its text or size changes. Painting only draws the
 * line already laid out.
 */
#include "app/ToolbarStatusView.h"

#include "app/ProgressBarView.h"
#include "base/Error.h"
#include "graph/RunSession.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QAbstractTextDocumentLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {
// The outer view and the content view both take this size, and the content sits at 0,0, so child
// positions are also positions in the painted box.
constexpr int kContentWidth = 300;
constexpr int kContentHeight = 22;
constexpr int kIndicatorSize = 16;
constexpr qreal kCornerRadius = 4.0;
const QString kEllipsis = QStringLiteral("\u2026");

// The run's texts carry no font or colour of their own: the document's defaults supply the
// field's style wherever a run leaves them unset.
std::unique_ptr<QTextDocument> styledLine(const AttributedText &text)
{
    // The margin and wrap mode matter to layOut(): with no margin and no wrapping, the document's
    // width is the text's own width and can be compared directly with the field's.
    auto document = text.toDocument();
    document->setDocumentMargin(0);
    QFont font = Fonts::systemFont(11);
    font.setWeight(QFont::Light);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    return document;
}

} // namespace

StatusTextField::StatusTextField(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusText"));
}

// Defined here because the header only forward-declares QTextDocument, and destroying m_shown
// needs the complete type.
StatusTextField::~StatusTextField() = default;

void StatusTextField::setAttributedText(const AttributedText &text)
{
    m_text = text;
    layOut();
    update();
}

QString StatusTextField::shownText() const
{
    // Before the first layout there is no document yet, so the uncut text stands in.
    return m_shown ? m_shown->toPlainText() : m_text.text();
}

void StatusTextField::resizeEvent(QResizeEvent *)
{
    layOut();
}

// Rebuilds m_shown from m_text, not from the previous cut, so a field that grows gets its
// characters back. It leaves m_shown set on both paths, which paintEvent() relies on.
void StatusTextField::layOut()
{
    std::unique_ptr<QTextDocument> whole = styledLine(m_text);
    const qreal room = width();
    const QTextBlock first = whole->firstBlock();
    // A text of more than one block goes to the cut below even when it is narrow enough, since
    // only its first block can be shown. Asking for the size also makes the document lay itself
    // out, which the line lookup below needs.
    if (whole->size().width() <= room && first == whole->lastBlock()) {
        m_shown = std::move(whole);
        setToolTip(QString());
        return;
    }
    // Cut where the first line meets the field's edge (the field shows one line), then step
    // back a character at a time until the ellipsis fits as well.
    const QTextLayout *layout = first.layout();
    const QTextLine line = layout->lineCount() > 0 ? layout->lineAt(0) : QTextLine();
    // xToCursor() picks the nearest boundary, which may lie just past the edge; the loop corrects
    // that. A block's length counts its separator, hence the minus one: an empty block has length
    // 1 and gives 0.
    int keep = line.isValid() ? std::min(line.xToCursor(room), first.length() - 1) : 0;
    const QString &text = m_text.text();
    for (;;) {
        // Drops spaces before the ellipsis: with "Running tests" and keep at 8, the space goes,
        // keep becomes 7 and the line reads "Running…".
        while (keep > 0 && text.at(keep - 1).isSpace())
            keep = layout->previousCursorPosition(keep);
        AttributedText cut = m_text;
        cut.takeFrom(keep);
        // The ellipsis takes the format of the last character kept, or default formats when
        // nothing is kept.
        const AttributedText::Run *last = keep > 0 ? m_text.runAt(keep - 1) : nullptr;
        cut.append(kEllipsis, last ? last->format : QTextCharFormat(),
                   last ? last->paragraph : QTextBlockFormat());
        m_shown = styledLine(cut);
        // At 0 the ellipsis is shown even if it is too wide itself, which also ends the loop in a
        // field of no width.
        if (keep == 0 || m_shown->size().width() <= room)
            break;
        // Steps by cursor positions rather than by one QChar, so a surrogate pair or a combined
        // character is not split. The layout belongs to the uncut document, which therefore has to
        // outlive the loop.
        keep = layout->previousCursorPosition(keep);
    }
    setToolTip(text);
}

void StatusTextField::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        layOut();
    QPainter painter(this);
    painter.setClipRect(rect());
    // Centres the line vertically on a whole pixel: a 15 point line in a height of 22 starts at 4,
    // not 3.5.
    painter.translate(0, std::round((height() - m_shown->size().height()) / 2.0));
    QAbstractTextDocumentLayout::PaintContext context;
    // Looked up at each paint and used for runs without a colour of their own, so the document
    // need not be rebuilt when the colour changes.
    context.palette.setColor(QPalette::Text,
                             NamedColors::color(QStringLiteral("statusbarTextColor")));
    m_shown->documentLayout()->draw(&painter, context);
}

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("progressIndicator"));
    setFixedSize(kIndicatorSize, kIndicatorSize);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::startAnimation()
{
    m_timer->start();
}

void BusyIndicator::stopAnimation()
{
    m_timer->stop();
}

bool BusyIndicator::isAnimating() const
{
    return m_timer->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 2 leaves room for the pen, which reaches 1 beyond the arc on each side.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPen pen(NamedColors::color(QStringLiteral("statusbarTextColor")), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc() counts sixteenths of a degree, anticlockwise when positive, so the negated start
    // angle turns the three-quarter arc clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

ToolbarStatusContentView::ToolbarStatusContentView(QWidget *parent)
    : QWidget(parent), m_progressIndicator(new BusyIndicator(this)),
      m_progressBar(new ProgressBarView(this)), m_statusText(new StatusTextField(this))
{
    setObjectName(QStringLiteral("statusContentView"));
    setFixedSize(kContentWidth, kContentHeight);
    // The text field is created last and covers the full height, so without this it would lie
    // above the bar.
    m_progressBar->raise();
    // Applied directly rather than through setStatus(), so the view is complete before the event
    // loop runs.
    applyStatus(ToolbarStatus::Ready);
    m_progressBar->resize(0, 2);
    layoutChildren();
}

void ToolbarStatusContentView::setStatus(ToolbarStatus status)
{
    QMetaObject::invokeMethod(
        this, [this, status] { applyStatus(status); }, Qt::QueuedConnection);
}

void ToolbarStatusContentView::setStatusText(const AttributedText &text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { m_statusText->setAttributedText(text); }, Qt::QueuedConnection);
}

// Changes text, spinner and inset together, then places the children, because the inset decides
// the text's width.
void ToolbarStatusContentView::applyStatus(ToolbarStatus status)
{
    switch (status) {
    case ToolbarStatus::Busy:
        m_statusText->setAttributedText(AttributedText(tr("Running")));
        m_progressIndicator->startAnimation();
        m_progressIndicator->show();
        m_textTrailingInset = 30;
        break;
    case ToolbarStatus::Ready:
        m_statusText->setAttributedText(AttributedText(tr("Ready")));
        m_progressIndicator->stopAnimation();
        m_progressIndicator->hide();
        m_textTrailingInset = 10;
        break;
    case ToolbarStatus::Paused:
        // Paused leaves the text, the spinner and the layout as they were.
        return;
    }
    layoutChildren();
}

void ToolbarStatusContentView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void ToolbarStatusContentView::layoutChildren()
{
    // At a width of 300 the text gets 280 points when ready and 260 when busy; it then ends at
    // 270, clear of the spinner at 276.
    m_statusText->setGeometry(10, 0, width() - 10 - m_textTrailingInset, height());
    m_progressIndicator->move(width() - 24, (height() - kIndicatorSize) / 2);
    // The bar's x and width are read back and kept; only its height and its place at the bottom
    // edge are set here.
    m_progressBar->setGeometry(m_progressBar->x(), height() - 2, m_progressBar->width(), 2);
}

ToolbarStatusView::ToolbarStatusView(QWidget *parent)
    : QFrame(parent), m_contentView(new ToolbarStatusContentView(this))
{
    setObjectName(QStringLiteral("statusView"));
    setFixedSize(kContentWidth, kContentHeight);
    m_contentView->move(0, 0);
}

void ToolbarStatusView::setProgress(double percent, bool animated)
{
    // Rounding down keeps 99.9 at 99, so the bar is not full before 100 is reported.
    const double whole = std::floor(percent);
    QMetaObject::invokeMethod(
        this,
        [this, whole, animated] { m_contentView->progressBar()->setProgress(whole, animated); },
        Qt::QueuedConnection);
}

void ToolbarStatusView::showRun(RunSession *session)
{
    m_runEnd = RunEnd::Finished;
    connect(session, &RunSession::runWillStart, this, [this] {
        setProgress(0.0, false);
        m_contentView->setStatus(ToolbarStatus::Busy);
    });
    connect(session, &RunSession::runProgress, this,
            [this](double percent) { setProgress(percent, true); });
    connect(session, &RunSession::issuePrinted, this,
            [this](const QString &, ErrorLevel level, const std::shared_ptr<Node> &) {
                const bool failing = level == ErrorLevel::Error || level == ErrorLevel::Fatal ||
                                     level == ErrorLevel::Stop;
                // Only a run still counted as finished can become failed, so errors printed after
                // a stop do not replace "Stopped".
                if (failing && m_runEnd == RunEnd::Finished)
                    m_runEnd = RunEnd::Failed;
            });
    connect(session, &RunSession::statusTextChanged, this, [this](const AttributedText &text) {
        // The wording is chosen when the signal arrives, not when the queued text is applied, so
        // m_runEnd must be settled by then.
        m_contentView->setStatusText(closingLine(text));
    });
    // Applied in the order requested, so the status line that follows replaces "Ready".
    connect(session, &RunSession::runDidFinish, this, [this] {
        m_contentView->setStatus(ToolbarStatus::Ready);
        setProgress(100.0, true);
    });
}

// Call it after showRun(), which resets the outcome, and before the closing line arrives.
void ToolbarStatusView::noteStopped()
{
    m_runEnd = RunEnd::Stopped;
}

AttributedText ToolbarStatusView::closingLine(const AttributedText &line) const
{
    // The run's closing line says "Finished" whatever happened; a run that failed or was
    // stopped says so instead, with the same seconds and layout.
    static const QString finished = QStringLiteral("Finished");
    // Other status texts pass through unchanged.
    if (m_runEnd == RunEnd::Finished || !line.text().startsWith(finished))
        return line;
    // Only the leading word is replaced: after a failure, "Finished" followed by a tab and "2 s"
    // becomes "Failed" with the same tab and seconds. The new line is a single run in the first
    // run's formats, which carry the tab stop.
    const QString outcome = m_runEnd == RunEnd::Stopped ? tr("Stopped") : tr("Failed");
    const std::vector<AttributedText::Run> &runs = line.runs();
    return runs.empty() ? AttributedText(outcome + line.text().mid(finished.size()))
                        : AttributedText(outcome + line.text().mid(finished.size()),
                                         runs.front().format, runs.front().paragraph);
}

void ToolbarStatusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset centres the 1 pixel border on whole pixels, so its straight edges stay
    // sharp and inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(box, NamedColors::color(QStringLiteral("statusbarColor")));
    painter.setPen(QPen(NamedColors::color(QStringLiteral("statusbarBorder")), 1.0));
    painter.drawPath(box);
}

} // namespace ulvo
