#include "output/viewer/TextViewOutputController.h"

#include "editor/EditorTheme.h"
#include "editor/EditorThemes.h"
#include "editor/PrismLanguageName.h"
#include "graph/Node.h"
#include "graph/Notifications.h"
#include "graph/RunSession.h"
#include "json-formatter/UlvoJSONFormatter.h"
#include "output/viewer/OutputBlocks.h"
#include "output/viewer/OutputFindBar.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/OutputWorkers.h"
#include "output/viewer/PreviewController.h"
#include "panels/TextViewOutputBar.h"
#include "platform/markdown/LinkPolicy.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"
#include "records/AttachementOption.h"
#include "records/ByteCount.h"
#include "records/GlobalSettings.h"
#include "records/MediaPayload.h"
#include "records/OptionHolder.h"
#include "records/Payload.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSizeF>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cmath>
#include <utility>
#include <vector>

namespace ulvo {

namespace {
// One turn of appending stays well inside a frame at 60 Hz; pieces are cut at line breaks.
constexpr qint64 pumpMilliseconds = 8;
// Recolouring after a change of theme stays inside a frame too: once its format changes end, the
// document and its layout go over the range changed, which takes about twice as long again.
constexpr qint64 recolourMilliseconds = 3;
constexpr qsizetype sliceUnits = 32 * 1024;
// A rendering goes to the queue in pieces of about this size, each freed once it is in, so a big
// body is never held whole beside the text it has become. Pieces are over the C library's
// largest mmap threshold (32 MB): each is mapped on its own and given back to the system when
// freed, not kept in the worker's heap where the document, on another thread, cannot reuse it.
constexpr qsizetype renderingPieceUnits = 17 * 1024 * 1024;
// A rendering that keeps the queue waiting longer than this gets a progress line; a quick one
// would only make the text flicker.
constexpr int progressDelayMilliseconds = 250;
constexpr int previewFadeMilliseconds = 300;
constexpr QSizeF textContainerInset(20, 10);
// Blocks of this size and more are mapped on their own (see settleAllocator()); growing a
// smaller one may copy it, which takes a millisecond or two at this size.
constexpr int mmapThresholdBytes = 4 * 1024 * 1024;
// The heap's free top kept before it is given back: twice the threshold, as the C library
// pairs them itself.
constexpr int trimThresholdBytes = 2 * mmapThresholdBytes;
// The first lines of a long JSON rendering that show while the formatter writes the rest: more
// than a tall window's worth.
constexpr qsizetype firstScreenUnits = 16 * 1024;

// The documents of panes closed while the application quits; kept reachable so leak checkers
// do not count what the process's exit releases at once.
bool textLeftToProcessExit = false;
std::vector<QTextDocument *> &documentsLeftToProcessExit()
{
    // Never destroyed: the list must still hold them after static destructors have run.
    static auto *documents = new std::vector<QTextDocument *>;
    return *documents;
}

QToolButton *barButton(const QString &name, const QString &image, const QString &tip,
                       QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    const QImage icon = NamedImages::image(image);
    // Without its image (a build without the bundled images) the button shows its tip.
    if (icon.isNull())
        button->setText(tip);
    else
        button->setIcon(QIcon(QPixmap::fromImage(icon)));
    return button;
}
} // namespace

TextViewOutputController::TextViewOutputController(QWidget *parent)
    : QWidget(parent), m_storage(new OutputTextStorage(this)),
      m_textView(new OutputTextView(m_storage, this)),
      m_strip(new AccessoryStrip(m_textView, this)), m_findBar(new OutputFindBar(this)),
      m_bar(new TextViewOutputBar(this)), m_wrapButton(nullptr),
      m_noOutputMessage(new QLabel(this)), m_highlighter(new OutputHighlighter(m_storage, this)),
      m_progressDelay(new QTimer(this))
{
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(progressDelayMilliseconds);
    connect(m_progressDelay, &QTimer::timeout, this, &TextViewOutputController::showProgressLine);
    setObjectName(QStringLiteral("outputController"));
    m_strip->setDelegate(this);
    m_storage->layoutManager()->setIndentEnabled([this](int position) {
        const auto *printed = m_storage->printedBlockAt(position);
        return printed && printed->indentEnabled;
    });
    m_storage->layoutManager()->setTextContainerInset(textContainerInset);
    m_textView->setLinkHandler([this](const QTextCharFormat &link) {
        if (link.property(AttachementOption::property).metaType() ==
            QMetaType::fromType<AttachementOption>())
            return handleLink(
                link.property(AttachementOption::property).value<AttachementOption>());
        if (linkAction(link.anchorHref(), LinkSource::outside) == LinkAction::openExternally)
            return QDesktopServices::openUrl(QUrl(link.anchorHref()));
        return false;
    });

    auto *trash = barButton(QStringLiteral("clearOutputButton"), QStringLiteral("trash-icon"),
                            tr("Clear the output"), m_bar);
    m_wrapButton =
        barButton(QStringLiteral("wrapButton"), QStringLiteral("wrap"), tr("Wrap lines"), m_bar);
    m_wrapButton->setCheckable(true);
    m_wrapButton->setChecked(true);
    auto *find = barButton(QStringLiteral("findButton"), QStringLiteral("lookingGlass"),
                           tr("Find in the output"), m_bar);
    connect(trash, &QToolButton::clicked, this, &TextViewOutputController::clearOutput);
    connect(m_wrapButton, &QToolButton::toggled, this, &TextViewOutputController::setWrapping);
    connect(find, &QToolButton::clicked, this, &TextViewOutputController::openFind);

    auto *buttons = new QHBoxLayout(m_bar);
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->setSpacing(20);
    buttons->addWidget(trash);
    buttons->addStretch();
    buttons->addWidget(m_wrapButton);
    buttons->addWidget(find);
    m_bar->setFixedHeight(32);
    m_bar->setObjectName(QStringLiteral("outputBar"));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_strip);
    row->addWidget(m_textView, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(m_findBar);
    column->addWidget(m_bar);
    m_findBar->hide();
    connect(m_findBar, &OutputFindBar::findRequested, this,
            [this](const QString &text, QTextDocument::FindFlags flags, bool incremental) {
                if (incremental) {
                    // Typing refines the match in place: search again from where it starts.
                    QTextCursor cursor = m_textView->textCursor();
                    cursor.setPosition(cursor.selectionStart());
                    m_textView->setTextCursor(cursor);
                }
                m_findBar->setFound(findInText(text, flags));
            });
    connect(m_findBar, &OutputFindBar::closed, m_textView, qOverload<>(&QWidget::setFocus));

    // What a paint lays out: the paragraphs shown and the one after them, which the strip
    // measures to find where the shown ones end.
    m_highlighter->setShownRange([this] {
        const QRect shown = m_textView->viewport()->rect();
        const QTextBlock last = m_storage->document()->findBlock(
            m_textView->cursorForPosition(shown.bottomRight()).position());
        const QTextBlock below = last.next();
        return std::pair{m_textView->cursorForPosition(shown.topLeft()).position(),
                         below.isValid() ? below.position() : last.position()};
    });

    m_noOutputMessage->setObjectName(QStringLiteral("noOutputMessage"));
    m_noOutputMessage->setAlignment(Qt::AlignCenter);
    m_noOutputMessage->setText(
        tr("No output\n\nCtrl+R - run project\nShift+Ctrl+R - run selection"));
    m_noOutputMessage->setFont(Fonts::systemFont(14, Fonts::Weight::SemiBold));
    m_noOutputMessage->setAttribute(Qt::WA_TransparentForMouseEvents);

    setWrapping(true);
    applyTheme(currentEditorTheme());
    showNoOutputMessage(true);

    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &TextViewOutputController::globalSettingDidChange);
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            [this] { applyTheme(currentEditorTheme()); });
}

TextViewOutputController::~TextViewOutputController()
{
    // The views lay out and draw the storage's document until they are gone, and the layout asks
    // this pane about printed blocks: both go before the pane stops being one.
    m_storage->layoutManager()->setIndentEnabled({});
    delete m_strip;
    delete m_findBar;
    delete m_textView;
    if (textLeftToProcessExit) {
        QTextDocument *document = m_storage->document();
        document->setParent(nullptr);
        documentsLeftToProcessExit().push_back(document);
    }
}

void TextViewOutputController::leaveTextToProcessExit()
{
    textLeftToProcessExit = true;
}

void TextViewOutputController::settleAllocator()
{
    // A document's text buffer grows by doubling through realloc, and QTextDocument offers no
    // way to reserve it. A block the C library mapped on its own grows by remapping its pages;
    // one in the heap is copied once it cannot grow into its neighbours. The library maps a block
    // at or over its mmap threshold when no freed heap space holds it. That threshold starts at
    // 128 KB and is raised to the size of every mapped block freed, up to 32 MB: once an earlier
    // body's rendering or document is gone, the next document's buffer stays in the heap until
    // it outgrows that size and is then copied whole on the main thread (up to 16 MB: tens of
    // milliseconds). A fixed threshold keeps that last copy small, but only where the heap has no
    // freed space of the buffer's size: after a big output is gone the next buffer can still grow
    // there and be copied at hundreds of megabytes. Its price: every block of 4 MB or more is
    // mapped, faulted in and unmapped each time it is made, so a view keeps a frame-sized image
    // (a 1400 by 900 view's is 5 MB) rather than make one per frame, as the canvas keeps its
    // background. Sanitizer builds replace the allocator and ignore this.
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, trimThresholdBytes);
#endif
}

void TextViewOutputController::showNoOutputMessage(bool shown)
{
    m_noOutputMessage->setVisible(shown);
    if (!shown)
        return;
    const int width = std::min(400, this->width());
    m_noOutputMessage->setFixedWidth(std::max(width, 0));
    m_noOutputMessage->adjustSize();
    m_noOutputMessage->move((this->width() - m_noOutputMessage->width()) / 2, 45);
    m_noOutputMessage->raise();
}

void TextViewOutputController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_preview)
        m_preview->view()->setGeometry(rect());
    if (m_noOutputMessage->isVisible())
        showNoOutputMessage(true);
}

// Run reports

void TextViewOutputController::showRun(RunSession *session)
{
    m_session = session;
    connect(session, &RunSession::runWillStart, this, &TextViewOutputController::runWillStart);
    connect(session, &RunSession::issuePrinted, this, &TextViewOutputController::printIssue);
    connect(session, &RunSession::messagePrinted, this, &TextViewOutputController::printMessage);
    connect(session, &RunSession::runDidFinish, this, &TextViewOutputController::runDidFinish);
}

void TextViewOutputController::clear()
{
    closePreview(false);
    m_shouldClear = true;
    ++m_generation;
    m_jobs.clear();
    m_recolourFrom = -1;
    m_colourChanges = {m_appearance};
    updateWaiting();
    m_highlighter->clear();
    m_storage->clear();
    m_strip->update();
}

void TextViewOutputController::runWillStart()
{
    m_highlighter->dropPending();
    auto job = std::make_shared<Job>();
    job->ready = true;
    job->parts.push_back({AttributedText(QStringLiteral("\n"))});
    enqueue(std::move(job));
    showNoOutputMessage(false);
    m_textView->verticalScrollBar()->setValue(0);
    m_textView->horizontalScrollBar()->setValue(0);
    closePreview(false);
    if (window() && isVisible())
        m_textView->setFocus();
}

void TextViewOutputController::printIssue(const QString &message, ErrorLevel level,
                                          const std::shared_ptr<Node> &node)
{
    int lineStart = 0;
    auto job = std::make_shared<Job>();
    job->ready = true;
    job->parts.push_back({outputNotice(message, level, node.get(), m_appearance, &lineStart)});
    job->done = [this, lineStart, level](int start) {
        m_storage->addNotice(start + lineStart, level);
    };
    enqueue(std::move(job));
}

void TextViewOutputController::printMessage(
    const std::shared_ptr<const PayloadType> &payload, const std::shared_ptr<Port> &port,
    const std::shared_ptr<const OptionHolder> &outNodeOptions)
{
    if (!payload || !port)
        return;
    ContentBlock block;
    block.tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    block.formattingOptions = outputFormattingOptions(outNodeOptions.get(), *payload);
    const auto language = payload->language();
    if (language && block.formattingOptions.highlightEnabled)
        block.highlightLanguage = prismLanguageName(*language);
    const bool indentEnabled = block.formattingOptions.prettify && language.has_value();

    const EditorTheme theme = currentEditorTheme();
    const DefaultTextAttributes defaults =
        theme.defaultTextAttributes(fontSizeOptionText(GlobalSettings::shared().fontSize()));
    // Text without a colour of its own (a plain body, the text between highlighted tokens) is
    // drawn in the view's text colour, which follows the theme also after it is printed.
    QTextCharFormat character = defaults.format;
    character.clearForeground();
    const TextAttributes attributes{character, defaults.paragraph, devicePixelRatioF(),
                                    m_appearance};

    auto job = std::make_shared<Job>();
    job->generation = m_generation;
    if (const auto *media = dynamic_cast<const MediaPayload *>(payload.get()))
        job->bytes = qint64(media->data()->totalBytes());
    enqueue(job);
    updateWaiting();

    // Rendering may read a body file, pretty-print megabytes or render markdown: a worker does
    // it, and the block joins the text in turn once it is ready. A long JSON rendering shows its
    // first screen as soon as the formatter has written it, and the rest follows.
    outputWorkers().start([self = QPointer<TextViewOutputController>(this), job, payload, port,
                           attributes, block, indentEnabled] {
        // A document is written to a file to be previewed: that is a worker's job too.
        std::optional<std::optional<Previewable>> preview;
        const auto previewOnce = [&] {
            if (!preview)
                preview = payload->preview();
            return *preview;
        };
        const bool lineNumbers = block.formattingOptions.lineNumbersEnabled;
        qsizetype headLength = 0;
        // A response body may not be what it says (bytes its encoding does not allow); the
        // reader is told under the block rather than left with a blank or garbled one.
        std::optional<QString> notice;
        OutputTextStorage::PendingAppend body;
        {
            const JSONFormatterHeadObserver firstScreen(
                firstScreenUnits, [&](QString head, qsizetype total) {
                    headLength = head.size();
                    // A screenful of lines costs little unpacked, and whether the whole can be
                    // packed is only known once it is written.
                    OutputTextStorage::PendingAppend lines{
                        AttributedText(head, attributes.character, attributes.paragraph)};
                    if (lineNumbers)
                        lines.tagTo = lines.text.size();
                    OutputTextStorage::findLongLines(lines);
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, job, port, preview = previewOnce(), block, total, indentEnabled,
                         lines = std::move(lines)]() mutable {
                            if (!self || job->generation != self->m_generation)
                                return;
                            self->beginBlock(*job, *port, preview, block, total, indentEnabled,
                                             std::move(lines), true, std::nullopt);
                        },
                        Qt::QueuedConnection);
                });
            auto rendering = payload->renderWithNotice(attributes, block.formattingOptions);
            body.text = std::move(rendering.text);
            notice = std::move(rendering.notice);
        }
        if (lineNumbers)
            body.tagTo = body.text.size();
        body.packLines = OutputTextStorage::canPackLines(body.text);
        OutputTextStorage::findLongLines(body);
        OutputTextStorage::cutIntoPieces(body, renderingPieceUnits);
        if (headLength > 0) {
            // The first lines are in already (a single long line may take more than a piece);
            // the rest goes on from them.
            qsizetype skip = headLength;
            while (skip >= body.text.size() && !body.rest.empty()) {
                skip -= body.text.size();
                body.offset += body.text.size();
                body.text = std::move(body.rest.front());
                body.rest.pop_front();
            }
            body.done = skip;
            body.continuesLines = true;
        }
        auto rendering = std::make_shared<OutputTextStorage::PendingAppend>(std::move(body));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, port, rendering, preview = previewOnce(), block, indentEnabled,
             notice = std::move(notice), open = headLength > 0]() mutable {
                if (!self || job->generation != self->m_generation)
                    return;
                if (open) {
                    self->endBlock(*job, std::move(*rendering), std::move(notice));
                    return;
                }
                qsizetype length = rendering->text.size();
                for (const AttributedText &piece : rendering->rest)
                    length += piece.size();
                self->beginBlock(*job, *port, preview, block, length, indentEnabled,
                                 std::move(*rendering), false, std::move(notice));
                self->endBlock(*job, std::nullopt, std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

void TextViewOutputController::beginBlock(Job &job, const Port &port,
                                          const std::optional<Previewable> &preview,
                                          ContentBlock block, qsizetype length, bool indentEnabled,
                                          OutputTextStorage::PendingAppend rendering, bool open,
                                          std::optional<QString> notice)
{
    std::vector<QString> notices;
    if (notice)
        notices.push_back(std::move(*notice));
    if (block.highlightLanguage && length > OutputHighlighter::maxHighlightUnits) {
        block.highlightLanguage.reset();
        notices.push_back(tr("This block is shown without highlighting: it is longer than "
                             "%L1 characters.")
                              .arg(OutputHighlighter::maxHighlightUnits));
    }
    // What the notices say is how to read the block: they stand between its header and its
    // text, where they are seen before the text, whose end may be megabytes further down.
    AttributedText top = outputBlockHeader(port, preview, outputFontSizeIndex(), m_appearance);
    std::vector<int> noticeLines;
    for (const QString &message : notices) {
        int lineStart = 0;
        const AttributedText line =
            outputNotice(message, ErrorLevel::Info, nullptr, m_appearance, &lineStart);
        noticeLines.push_back(int(top.size()) + lineStart);
        top.append(line);
    }
    const int topSize = int(top.size());
    // The rendering is moved, never copied: it may be a hundred megabytes.
    job.parts.push_back({std::move(top)});
    job.parts.push_back(std::move(rendering));
    // Known from its first lines on, so they are laid out as a printed block's (indented when
    // they wrap) and fold with it.
    job.began = [self = QPointer<TextViewOutputController>(this), block, topSize,
                 noticeLines = std::move(noticeLines), length, indentEnabled](int start) {
        self->m_storage->addPrintedBlock(
            {block, start, start + topSize, int(length), indentEnabled});
        for (const int line : noticeLines)
            self->m_storage->addNotice(start + line, ErrorLevel::Info);
    };
    job.open = open;
    job.ready = true;
    schedulePump();
}

void TextViewOutputController::endBlock(Job &job,
                                        std::optional<OutputTextStorage::PendingAppend> rest,
                                        std::optional<QString> notice)
{
    if (rest)
        job.parts.push_back(std::move(*rest));
    job.parts.push_back({AttributedText(QStringLiteral("\n"))});
    // A notice that comes with the rest of a block whose first lines are in already can only
    // follow it.
    job.done = [self = QPointer<TextViewOutputController>(this), notice = std::move(notice)](int) {
        if (!notice)
            return;
        int lineStart = 0;
        const AttributedText line =
            outputNotice(*notice, ErrorLevel::Info, nullptr, self->m_appearance, &lineStart);
        const int at = self->m_storage->length();
        self->m_storage->append(line);
        self->m_storage->addNotice(at + lineStart, ErrorLevel::Info);
    };
    job.open = false;
    schedulePump();
}

void TextViewOutputController::runDidFinish()
{
    auto job = std::make_shared<Job>();
    job->ready = true;
    job->done = [this](int) {
        m_highlighter->sweep(currentEditorTheme());
        m_storage->layoutManager()->requestUpdate();
    };
    enqueue(std::move(job));
}

// The queue of appends

void TextViewOutputController::enqueue(std::shared_ptr<Job> job)
{
    job->generation = m_generation;
    job->appearance = m_appearance;
    m_jobs.push_back(std::move(job));
    schedulePump();
}

void TextViewOutputController::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, &TextViewOutputController::pump);
}

void TextViewOutputController::pump()
{
    m_pumpScheduled = false;
    QElapsedTimer timer;
    timer.start();
    while (!m_jobs.empty()) {
        const std::shared_ptr<Job> job = m_jobs.front();
        if (!job->ready) {
            updateWaiting();
            return; // its worker schedules the next turn
        }
        // Its progress line gives way in the turn that brings the block's first lines.
        updateWaiting();
        if (!job->parts.empty()) {
            OutputTextStorage::PendingAppend &part = job->parts.front();
            const bool complete = m_storage->appendSlice(part, sliceUnits);
            // Made before the theme changed, it went in after the text was recoloured.
            if (job->appearance != m_appearance && part.start >= 0)
                recolourFrom(part.start);
            if (job->start < 0) {
                job->start = part.start;
                if (job->began)
                    job->began(job->start);
            }
            if (complete) {
                if (part.text.size() > sliceUnits)
                    freeOnOutputWorker(std::move(part.text));
                job->parts.pop_front();
            }
        }
        if (job->parts.empty() && job->open) {
            // Its first lines are in; the rest is still being rendered.
            m_strip->update();
            return; // its worker schedules the next turn
        }
        if (job->parts.empty()) {
            m_jobs.pop_front();
            if (job->done)
                job->done(job->start < 0 ? m_storage->length() : job->start);
            // `done` may have cleared the output or queued more.
        }
        if (timer.elapsed() >= pumpMilliseconds && !m_jobs.empty()) {
            schedulePump();
            return;
        }
    }
    updateWaiting();
    m_strip->update();
    emit printed();
}

void TextViewOutputController::updateWaiting()
{
    if (!m_jobs.empty() && !m_jobs.front()->ready) {
        if (m_progressStart < 0 && !m_progressDelay->isActive())
            m_progressDelay->start();
        return;
    }
    m_progressDelay->stop();
    removeProgressLine();
}

void TextViewOutputController::showProgressLine()
{
    if (m_jobs.empty() || m_jobs.front()->ready || m_progressStart >= 0)
        return;
    const std::optional<qint64> bytes = m_jobs.front()->bytes;
    const QString line =
        bytes ? tr("Laying out this block (%1)\u2026")
                    .arg(formatByteCount(*bytes, ByteCountUnits::kilobytesAndMegabytes))
              : tr("Laying out this block\u2026");
    const EditorTheme theme = currentEditorTheme();
    const DefaultTextAttributes defaults =
        theme.defaultTextAttributes(fontSizeOptionText(GlobalSettings::shared().fontSize()));
    QTextCharFormat format = defaults.format;
    format.setFontItalic(true);
    NamedColors::setForeground(format, QStringLiteral("secondaryLabelColor"), m_appearance);
    m_progressStart = m_storage->length();
    m_storage->append(AttributedText(line + QLatin1Char('\n'), format, defaults.paragraph));
    m_strip->update();
    if (m_session)
        m_session->setOutputPending(true);
}

void TextViewOutputController::removeProgressLine()
{
    if (m_progressStart < 0)
        return;
    m_storage->removeTail(m_progressStart);
    m_progressStart = -1;
    if (m_session)
        m_session->setOutputPending(false);
}

// Theme, settings, bar actions

void TextViewOutputController::applyTheme(const EditorTheme &theme)
{
    // The pane takes the theme's appearance: what it prints in named colours (headers, notices,
    // tables, markdown) would be unreadable in the desktop's on a theme of the other kind. What
    // is printed already changes too, a slice at a time: the text may be a hundred megabytes.
    if (m_appearance != theme.appearance()) {
        m_appearance = theme.appearance();
        m_colourChanges = {m_appearance};
        recolourFrom(0);
    }
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, theme.backgroundColor());
    palette.setColor(QPalette::Window, theme.backgroundColor());
    palette.setColor(QPalette::Text, theme.foregroundColor());
    m_textView->setPalette(palette);
    QPalette stripPalette = m_strip->palette();
    stripPalette.setColor(QPalette::Window, theme.backgroundColor());
    stripPalette.setColor(QPalette::Text,
                          NamedColors::color(QStringLiteral("textColor"), m_appearance));
    m_strip->setPalette(stripPalette);
    m_strip->setAutoFillBackground(true);
    m_strip->setSelectedNumberColor(theme.isDark() ? Qt::white : Qt::black);
    m_bar->update();
    QPalette messagePalette = m_noOutputMessage->palette();
    messagePalette.setColor(
        QPalette::WindowText,
        NamedColors::color(QStringLiteral("secondaryLabelColor"), m_appearance));
    m_noOutputMessage->setPalette(messagePalette);
    if (m_preview)
        m_preview->applyTheme(theme);
    m_strip->update();
    // After the current work, so a theme change in the middle of printing colours it all.
    QTimer::singleShot(0, this, [this, theme] { m_highlighter->sweep(theme); });
}

void TextViewOutputController::globalSettingDidChange(const QString &key)
{
    // The editor theme reaches the output as it reaches the editors, however it was changed.
    if (key == globaloptions::kEditorTheme) {
        applyTheme(currentEditorTheme());
        return;
    }
    if (key != globaloptions::kFontSize)
        return;
    applyFontSize();
    m_strip->update();
}

void TextViewOutputController::applyFontSize()
{
    const OutputFonts fonts = outputFonts(outputFontSizeIndex());
    QTextCursor cursor(m_storage->document());
    cursor.beginEditBlock();
    for (const auto &printed : m_storage->printedBlocks()) {
        QTextCharFormat header;
        header.setFont(fonts.header, QTextCharFormat::FontPropertiesSpecifiedOnly);
        QTextBlockFormat headerParagraph;
        headerParagraph.setLineHeight(fonts.headerLineHeight, QTextBlockFormat::MinimumHeight);
        // The header is the line the block starts with; the notices under it keep their font.
        const QTextBlock title = m_storage->document()->findBlock(printed.titleStart);
        cursor.setPosition(printed.titleStart);
        cursor.setPosition(std::min(title.position() + title.length(), printed.start),
                           QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(header);
        cursor.setPosition(printed.titleStart);
        cursor.mergeBlockFormat(headerParagraph);

        QTextCharFormat text;
        text.setFont(fonts.text, QTextCharFormat::FontPropertiesSpecifiedOnly);
        // Long lines stay unshaped (see OutputTextStorage).
        text.clearProperty(QTextFormat::FontStyleStrategy);
        QTextBlockFormat paragraph;
        paragraph.setLineHeight(fonts.lineHeight, QTextBlockFormat::MinimumHeight);
        cursor.setPosition(printed.start);
        cursor.setPosition(printed.start + printed.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(text);
        if (printed.length > 0)
            cursor.mergeBlockFormat(paragraph);
    }
    cursor.endEditBlock();
}

void TextViewOutputController::recolourFrom(int position)
{
    m_recolourFrom = m_recolourFrom < 0 ? position : std::min(m_recolourFrom, position);
    if (m_recolourScheduled)
        return;
    m_recolourScheduled = true;
    QTimer::singleShot(0, this, &TextViewOutputController::recolourSlice);
}

void TextViewOutputController::recolourSlice()
{
    m_recolourScheduled = false;
    if (m_recolourFrom < 0)
        return;
    const int next = resolveNamedColors(m_storage->document(), m_recolourFrom, m_colourChanges,
                                        QDeadlineTimer(recolourMilliseconds));
    if (next >= m_storage->length()) {
        m_recolourFrom = -1;
        return;
    }
    m_recolourFrom = next;
    m_recolourScheduled = true;
    QTimer::singleShot(0, this, &TextViewOutputController::recolourSlice);
}

void TextViewOutputController::clearOutput()
{
    // The highlighter service is shared with every editor and window: it is left running, and
    // its replies for this output are dropped instead.
    closePreview(false);
    m_shouldClear = false;
    ++m_generation;
    m_jobs.clear();
    m_recolourFrom = -1;
    m_colourChanges = {m_appearance};
    updateWaiting();
    m_highlighter->clear();
    m_storage->clear();
    m_strip->update();
    showNoOutputMessage(true);
}

void TextViewOutputController::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    if (m_wrapButton->isChecked() != wrapping)
        m_wrapButton->setChecked(wrapping);
    const auto mode = wrapping ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (m_textView->lineWrapMode() != mode)
        m_storage->layoutManager()->forgetWidestLine();
    m_textView->setLineWrapMode(mode);
    m_textView->setHorizontalScrollBarPolicy(wrapping ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAsNeeded);
    m_storage->layoutManager()->restoreLineCounts();
    m_strip->update();
}

void TextViewOutputController::openFind()
{
    m_findBar->open();
}

bool TextViewOutputController::findInText(const QString &text, QTextDocument::FindFlags flags)
{
    if (text.isEmpty())
        return false;
    const QTextCursor cursor = m_textView->textCursor();
    const bool backward = flags & QTextDocument::FindBackward;
    QTextCursor found =
        m_storage->find(text, backward ? cursor.selectionStart() : cursor.selectionEnd(), flags);
    if (found.isNull()) {
        // Around the end (or the start, searching backwards).
        found = m_storage->find(text, backward ? m_storage->length() : 0, flags);
    }
    if (found.isNull())
        return false;
    if (const auto *printed = m_storage->printedBlockAt(found.selectionStart());
        printed && printed->block.hidden)
        toggleBlock(printed->block.tag);
    m_textView->setTextCursor(found);
    m_textView->ensureCursorVisible();
    return true;
}

void TextViewOutputController::scrollToEnd()
{
    // Glides there over half a second. The end is read at every step: paragraphs laid out on
    // the way can move it.
    QScrollBar *bar = m_textView->verticalScrollBar();
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setDuration(500);
        m_scrollAnimation->setStartValue(0.0);
        m_scrollAnimation->setEndValue(1.0);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [this, bar](const QVariant &progress) {
                    const double p = progress.toDouble();
                    bar->setValue(m_scrollFrom +
                                  int(std::lround((bar->maximum() - m_scrollFrom) * p)));
                });
        connect(m_scrollAnimation, &QVariantAnimation::finished, this,
                [bar] { bar->setValue(bar->maximum()); });
    }
    m_scrollAnimation->stop();
    m_scrollFrom = bar->value();
    m_scrollAnimation->start();
}

// Previews

void TextViewOutputController::openPreview(const Previewable &previewable)
{
    closePreview(false);
    auto *preview = new PreviewController(previewable, this);
    preview->applyTheme(currentEditorTheme());
    preview->setCloseHandler([this] { closePreview(true); });
    QWidget *view = preview->view();
    view->setGeometry(rect());
    view->raise();
    view->show();
    m_textView->hide();
    m_preview = preview;
    preview->fade(true, previewFadeMilliseconds);
    preview->load();
}

PreviewController *TextViewOutputController::previewController() const
{
    return m_preview;
}

void TextViewOutputController::closePreview(bool animated)
{
    m_textView->show();
    if (PreviewController *preview = m_preview) {
        m_preview = nullptr;
        QPointer<QWidget> view = preview->view();
        if (!animated)
            view->hide();
        // Later, not now: the close may come from the overlay's own button.
        preview->fade(false, animated ? previewFadeMilliseconds : 0, [view] {
            if (view)
                view->deleteLater();
        });
    }
    m_strip->update();
}

// Folding and links

bool TextViewOutputController::isBlockHidden(const QString &tag) const
{
    const auto *printed = m_storage->printedBlock(tag);
    return printed && printed->block.hidden;
}

void TextViewOutputController::toggleBlock(const QString &tag)
{
    if (const auto *printed = m_storage->printedBlock(tag))
        m_storage->setBlockHidden(tag, !printed->block.hidden);
    m_strip->update();
}

bool TextViewOutputController::handleLink(const AttachementOption &link)
{
    switch (link.id) {
    case AttachmentLinkId::locate:
        if (link.object.metaType() != QMetaType::fromType<QString>())
            return false;
        emit Notifications::shared().highlightOutputPath(link.object.toString());
        return true;
    case AttachmentLinkId::openFile: {
        if (link.object.metaType() != QMetaType::fromType<QString>())
            return false;
        // The folder is shown, the file itself is never opened (it may be a program).
        const QString folder = QFileInfo(link.object.toString()).absolutePath();
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    case AttachmentLinkId::showPreview:
        if (link.object.metaType() != QMetaType::fromType<Previewable>())
            return false;
        openPreview(link.object.value<Previewable>());
        return true;
    case AttachmentLinkId::runAgain:
    case AttachmentLinkId::copy:
    case AttachmentLinkId::toggle:
        break;
    }
    return false;
}

} // namespace ulvo
