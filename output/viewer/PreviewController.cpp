/*
 * Lays an opaque sheet over a parent widget, with a title bar above a stack that holds a web view
 * and a message line, one of them current at a time. Both load() and loadRemoteContent() end in
 * show(), which builds the page from the payload's file and hands it to the engine with the
 * matching policy, or puts the reason in the message line. The controller is a child of its own
 * sheet, so an owner deletes the sheet and not the controller. Closing only calls the owner's
 * handler, which is expected to fade the sheet and remove it.
 */
#include "output/viewer/PreviewController.h"

#include "editor/EditorTheme.h"
#include "panels/Labels.h"
#include "platform/markdown/LinkPolicy.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/webview/WebEngine.h"
#include "platform/webview/ui/WebEngineView.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ulvo {

PreviewBackgroundView::PreviewBackgroundView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the widget before a paint, so paintEvent() has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("previewBackground"));
}

void PreviewBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The colour is read from the palette at each paint, so a palette set by applyTheme() needs
    // nothing more than a repaint.
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
}

// Taken and dropped: the output beneath must neither select nor scroll.
void PreviewBackgroundView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// A mouse or wheel event left unaccepted would travel on to the parent widget, which is the one
// being covered.
void PreviewBackgroundView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PreviewBackgroundView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void PreviewBackgroundView::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

PreviewController::PreviewController(Previewable previewable, QWidget *parent)
    : m_previewable(std::move(previewable)), m_view(new PreviewBackgroundView(parent)),
      m_infoLabel(new TruncatingLabel(Qt::ElideLeft)),
      m_remoteContentButton(new QPushButton(tr("Load remote content"))),
      m_exitButton(new QPushButton(tr("Exit Preview"))), m_separator(new QFrame),
      m_content(new QStackedLayout), m_message(new QLabel)
{
    // From here on deleting the view deletes this controller too, which is why m_view can be a
    // plain pointer: it outlives its child.
    setParent(m_view);

    m_infoLabel->setObjectName(QStringLiteral("previewInfoLabel"));
    m_infoLabel->setFont(Fonts::systemFont(Fonts::systemFontSize(), Fonts::Weight::SemiBold));
    m_infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long description gives way first; the buttons always keep their room.
    m_infoLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (m_previewable.description)
        m_infoLabel->setFullText(tr("Previewing: ") + *m_previewable.description);

    m_remoteContentButton->setObjectName(QStringLiteral("previewRemoteContentButton"));
    m_remoteContentButton->setFlat(true);
    m_remoteContentButton->setToolTip(
        tr("Show this preview again with its images and style sheets from the web"));
    // Hidden until show() has handed a page to the engine; before that there is nothing to show
    // again.
    m_remoteContentButton->hide();
    connect(m_remoteContentButton, &QPushButton::clicked, this,
            &PreviewController::loadRemoteContent);

    m_exitButton->setObjectName(QStringLiteral("previewExitButton"));
    m_exitButton->setFixedSize(90, 20);
    connect(m_exitButton, &QPushButton::clicked, this, &PreviewController::closePreview);

    auto *titleBar = new QWidget;
    titleBar->setFixedHeight(40);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(20, 0, 20, 0);
    titleRow->addWidget(m_infoLabel, 1, Qt::AlignVCenter);
    titleRow->addWidget(m_remoteContentButton, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_exitButton, 0, Qt::AlignVCenter);

    m_separator->setFixedHeight(1);
    // The frame is given no frame style, so the line is visible only as its filled background, in
    // the Window colour applyTheme() gives it.
    m_separator->setAutoFillBackground(true);

    m_message->setObjectName(QStringLiteral("previewMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(20);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    webview::WebEngineOptions options;
    options.javaScript = false;
    // The engine reports a clicked link through linkActivated instead of following it, and
    // followLink() decides what becomes of it.
    options.followLinks = false;
    options.speculativeLoading = false;
    QString error;
    // Without an engine the message set below stays for good: m_browser remains null and show()
    // returns before it touches the stack.
    m_engine = webview::createWebEngine(options, &error);
    if (m_engine) {
        auto *browser = new webview::WebEngineView(m_engine.get());
        m_browser = browser;
        connect(m_engine.get(), &webview::WebEngine::linkActivated, this,
                &PreviewController::followLink);
        m_content->addWidget(browser);
    } else {
        m_message->setText(tr("This preview cannot be shown: %1").arg(error));
    }
    m_content->addWidget(m_message);
    m_content->setCurrentWidget(m_browser ? m_browser.data() : m_message);

    // Installing the layout on m_view makes the title bar, the separator and the stacked widgets
    // its children, so they go with the sheet.
    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar);
    column->addWidget(m_separator);
    column->addLayout(m_content, 1);
}

// Members are destroyed only after this body has run, so m_engine is still alive here. If the view
// has already deleted the browser, the QPointer is null and the delete does nothing.
PreviewController::~PreviewController()
{
    // The web view shows the engine's window: it goes before the engine does.
    delete m_browser;
}

void PreviewController::applyTheme(const EditorTheme &theme)
{
    const NamedColors::Appearance appearance = theme.appearance();
    const auto named = [appearance](const char *name) {
        return NamedColors::color(QLatin1String(name), appearance);
    };
    // Set on the sheet, the colours reach the bar's labels and buttons and the message line.
    QPalette palette = m_view->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, theme.backgroundColor());
    palette.setColor(QPalette::WindowText, named("secondaryLabelColor"));
    palette.setColor(QPalette::Text, named("textColor"));
    palette.setColor(QPalette::ButtonText, named("controlTextColor"));
    m_view->setPalette(palette);
    // The separator needs a palette of its own: with the sheet's Window colour it would be the
    // same colour as the background around it.
    QPalette separator = m_separator->palette();
    separator.setColor(QPalette::Window, named("topSeparator"));
    m_separator->setPalette(separator);
    m_exitButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                       "border-radius: 4px; }")
            .arg(named("selectedContentBackgroundColor").name(QColor::HexRgb)));
    m_view->update();
}

void PreviewController::load()
{
    show(RemoteContent::blocked);
}

// The file is read again rather than kept from the first load, so this second showing can also end
// in a message if the file has changed or gone.
void PreviewController::loadRemoteContent()
{
    m_remoteContentButton->hide();
    show(RemoteContent::allowed);
}

// The mode is recorded before anything can fail, so remoteContent() tells what was last asked for,
// even when no page came up.
void PreviewController::show(RemoteContent remote)
{
    m_remote = remote;
    if (!m_engine)
        return; // the message says why
    auto page = previewPage(m_previewable);
    if (!page) {
        showMessage(page.error().message);
        return;
    }
    // The page is a QString by now, whatever encoding the file had, so the bytes and the declared
    // charset are both UTF-8.
    m_engine->loadDocument(page.value().toUtf8(), QStringLiteral("text/html"),
                           QStringLiteral("utf-8"), previewContentSecurityPolicy(remote));
    m_content->setCurrentWidget(m_browser);
    // Offered only after a blocked load; once remote content is allowed there is nothing further
    // to ask for.
    m_remoteContentButton->setVisible(remote == RemoteContent::blocked);
}

void PreviewController::showMessage(const QString &message)
{
    m_message->setText(message);
    m_content->setCurrentWidget(m_message);
    m_remoteContentButton->hide();
}

void PreviewController::followLink(const QUrl &url)
{
    // A page's link leaves the application only as the output's own links do; the preview
    // itself never navigates away from what it shows.
    const QString target = url.toString(QUrl::FullyEncoded);
    // Every other answer of the link policy drops the click without a word.
    if (linkAction(target, LinkSource::outside) == LinkAction::openExternally)
        QDesktopServices::openUrl(url);
}

// Neither hides nor deletes anything itself; the handler may delete the view, and this controller
// with it, so nothing may follow the call.
void PreviewController::closePreview()
{
    if (m_closeHandler)
        m_closeHandler();
}

void PreviewController::fade(bool in, int milliseconds, std::function<void()> done)
{
    // A fade under way gives way to the new one (stopping it skips its end).
    if (m_fade)
        m_fade->stop();
    const bool browserShown = m_browser && m_content->currentWidget() == m_browser;
    if (browserShown)
        m_browser->setVisible(false);
    const auto finish = [this, in, browserShown, done = std::move(done)] {
        // The view owns its effect, so clearing it also deletes the object the animation was
        // driving.
        m_view->setGraphicsEffect(nullptr);
        if (in && browserShown)
            m_browser->setVisible(true);
        if (done)
            done();
    };
    // With no duration everything happens inside this call: done has already run when fade()
    // returns.
    if (milliseconds <= 0) {
        finish();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(m_view);
    effect->setOpacity(in ? 0.0 : 1.0);
    // Replaces, and so deletes, the effect left by a fade that was stopped halfway.
    m_view->setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(milliseconds);
    // The change is linear: a fade in over 300 ms stands at opacity 0.5 after 150 ms.
    m_fade->setStartValue(in ? 0.0 : 1.0);
    m_fade->setEndValue(in ? 1.0 : 0.0);
    // With this object as the context, a controller destroyed in the middle of a fade gets no late
    // call into its members.
    connect(m_fade, &QPropertyAnimation::finished, this, finish);
    // The animation deletes itself once it stops, and m_fade, being a QPointer, then reads null.
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace ulvo
