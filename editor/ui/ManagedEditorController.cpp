/*
 * Joins a toolbar, a code view with its ruler and a find bar into one editor, and converts between
 * a stored document and the text on screen. Loading passes the body with line feeds to the view
 * and the settings to the toolbar; building the document back reads the text from the view, the
 * language from the manager, the encoding and flags from the toolbar and the line ending from
 * m_lineEnding. Toolbar signals arrive at the setter methods here, which pass the change to the
 * manager or the view. Caret moves and text changes drive the brace marks.
 */
#include "editor/ui/ManagedEditorController.h"

#include "editor/EditorThemes.h"
#include "editor/LineBreakOffsets.h"
#include "editor/LongLinePieces.h"
#include "editor/ui/EditorFindBar.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "json-formatter/UlvoJSONFormatter.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int noticeMilliseconds = 2000;
constexpr int fadeMilliseconds = 200;

// Needs a widget that already carries a QGraphicsOpacityEffect. No start value is set, so the
// animation begins at the current opacity, and the same helper serves for fading in and out.
void fade(QWidget *widget, qreal to, std::function<void()> done = {})
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(fadeMilliseconds);
    animation->setEndValue(to);
    if (done)
        QObject::connect(animation, &QPropertyAnimation::finished, widget, done);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

ManagedEditorController::ManagedEditorController(EditorToolbarOptions toolbarOptions,
                                                 bool enableLineNumbers, QWidget *parent)
    : QWidget(parent), m_toolbarOptions(std::move(toolbarOptions)),
      m_enableLineNumbers(enableLineNumbers),
      m_highlightMatchingBraces(GlobalSettings::shared().options()->boolValue(
          globaloptions::kEditorHighlightMatchingBraces))
{
    setObjectName(QStringLiteral("ManagedEditorController"));
    m_textView = EditorView::makeCodeEditorView(this);
    m_textView->setObjectName(QStringLiteral("editorView"));
    m_textView->document()->setDocumentMargin(enableLineNumbers ? 10 : 20);
    m_editorManager = new EditorManager(DocumentLang::Text, m_textView);
    m_ruler = new EditorRuler(m_textView, this);
    m_editorManager->setRuler(m_ruler);
    m_ruler->setVisible(enableLineNumbers);

    m_toolbar = new ManagedEditorToolbar(m_toolbarOptions, this);

    auto *editor = new QHBoxLayout;
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(0);
    editor->addWidget(m_ruler);
    editor->addWidget(m_textView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    // The stretch gives spare height to the editor row, so the toolbar and the find bar keep their
    // own heights.
    layout->addLayout(editor, 1);
    m_findBar = new EditorFindBar(m_textView, this);
    layout->addWidget(m_findBar);

    auto *find = new QAction(QStringLiteral("Find"), this);
    find->setShortcut(QKeySequence::Find);
    // Limits the shortcut to focus inside this widget. With a window-wide context, two controllers
    // in one window would make the key ambiguous.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, &ManagedEditorController::findInText);
    addAction(find);

    m_formatJsonAction = new QAction(QStringLiteral("Format JSON"), this);
    // The manager starts in the Text language; load and setLanguage switch the action on when they
    // see JSON.
    m_formatJsonAction->setEnabled(false);
    connect(m_formatJsonAction, &QAction::triggered, this, &ManagedEditorController::formatJSON);
    m_textView->addAction(m_formatJsonAction);

    connect(m_toolbar, &ManagedEditorToolbar::languageChanged, this,
            &ManagedEditorController::setLanguage);
    connect(m_toolbar, &ManagedEditorToolbar::lineEndingChanged, this,
            &ManagedEditorController::lineEndingChanged);
    connect(m_toolbar, &ManagedEditorToolbar::flagsChanged, this,
            &ManagedEditorController::flagsChanged);
    connect(m_toolbar, &ManagedEditorToolbar::expandRequested, this,
            &ManagedEditorController::expandOrCollapseEditorPane);
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this,
            &ManagedEditorController::selectionChanged);
    // The marks belong to the text as it was: any change clears them.
    connect(m_textView->document(), &QTextDocument::contentsChange, this, [this] {
        if (m_highlightMatchingBraces && m_textView)
            m_textView->clearMatchingBraceHighlight();
    });
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            [this](const QString &key) {
                if (key == globaloptions::kEditorHighlightMatchingBraces)
                    setHighlightMatchingBraces(GlobalSettings::shared().options()->boolValue(
                        globaloptions::kEditorHighlightMatchingBraces));
            });
}

ManagedEditorController::~ManagedEditorController() = default;

void ManagedEditorController::load(const Document &document)
{
    const bool variables = OptionFlag::has(document.flags, OptionFlag::variable);
    m_editorManager->setLanguage(document.language);
    m_editorManager->setAutoCompleteEnabled(variables);
    m_textView->setEnableAutoComplete(variables);
    m_formatJsonAction->setEnabled(document.language == DocumentLang::JSON);

    // The view gets line feeds whatever the body uses, and m_lineEnding remembers what
    // currentDocument has to put back.
    m_textView->setPlainText(normalizeLineBreaks(document.body, DocumentLineEnding::LF));
    m_lineEnding = document.lineEnding;
    m_textView->setAutoPair(OptionFlag::has(document.flags, OptionFlag::autoPair));
    // The stored position counts the body's own line breaks, so it is mapped first. In a body of
    // a, CR, LF, b, position 3 is before the b; in the editor the same place is 2.
    m_textView->restoreCursor(
        int(LineBreakOffsets::toEditor(document.body, document.lastEditPosition)), false);

    m_toolbar->selectEncoding(document.encoding);
    m_toolbar->selectLanguage(document.language);
    m_toolbar->select(document.lineEnding);
    m_toolbar->setFlags(document.flags);
    m_editorManager->setWrapping(OptionFlag::has(document.flags, OptionFlag::wrap));
    // Placing the caret was the first selection change: the user's moves mark braces.
    m_textView->clearMatchingBraceHighlight();
    // Set here too, so the user's first move marks braces even if placing the caret emitted no
    // signal.
    m_didPreviouslyChange = true;
}

Document ManagedEditorController::currentDocument() const
{
    const QString text = m_textView->text();
    // The toolbar reports no encoding when its list is empty; UTF-8 is used then.
    Document document(m_editorManager->language(), normalizeLineBreaks(text, m_lineEnding),
                      m_toolbar->selectedEncoding().value_or(StringEncoding::utf8));
    document.lineEnding = m_lineEnding;
    // The reverse of the mapping in load, and it takes the start of a selection rather than its
    // moving end. With CRLF chosen, offset 2 in a, LF, b becomes 3 in the body.
    document.lastEditPosition = LineBreakOffsets::toBody(
        text, m_textView->textOffset(m_textView->textCursor().selectionStart()), m_lineEnding);
    document.flags = m_toolbar->toolbarOptions().setFlags;
    return document;
}

void ManagedEditorController::setHighlightMatchingBraces(bool on)
{
    m_highlightMatchingBraces = on;
    if (on)
        m_textView->highlightMatchingBraces();
    else
        m_textView->clearMatchingBraceHighlight();
}

void ManagedEditorController::setLanguage(DocumentLang language)
{
    m_editorManager->setLanguage(language);
    m_formatJsonAction->setEnabled(language == DocumentLang::JSON);
    // Plain text asks for no new highlighting, so the colours of the previous language have to be
    // removed here.
    if (language == DocumentLang::Text)
        m_editorManager->highlighter().clearFormats();
    else
        m_editorManager->requestFullHighlight();
}

void ManagedEditorController::lineEndingChanged(DocumentLineEnding lineEnding)
{
    // The editor's text keeps its line feeds; the new ending applies when the body is built.
    m_lineEnding = lineEnding;
}

void ManagedEditorController::flagsChanged(const QList<OptionFlag> &flags, OptionFlag changed)
{
    m_toolbar->setFlags(flags);
    const bool on = OptionFlag::has(flags, changed);
    // Secure matches none of these branches: it changes nothing in the view and is just kept in
    // the toolbar's flags, from where currentDocument picks it up.
    if (changed == OptionFlag::autoPair) {
        m_textView->setAutoPair(on);
    } else if (changed == OptionFlag::wrap) {
        m_editorManager->setWrapping(on);
    } else if (changed == OptionFlag::variable) {
        m_editorManager->setAutoCompleteEnabled(on);
        m_textView->setEnableAutoComplete(on);
        m_editorManager->requestFullHighlight();
    }
}

QString ManagedEditorController::invalidJsonMessage(const QString &text, qsizetype errorUtf8Offset)
{
    QString message = QStringLiteral("Invalid JSON");
    if (errorUtf8Offset < 0)
        return message;
    const QByteArray utf8 = text.toUtf8();
    const qsizetype end = std::min(errorUtf8Offset, utf8.size());
    const qsizetype breaks = std::count(utf8.cbegin(), utf8.cbegin() + end, '\n');
    return message + QStringLiteral(" near line ") + QString::number(breaks + 1);
}

void ManagedEditorController::formatJSON()
{
    // The action is disabled for other languages, but this method is public and can be called
    // without it.
    if (m_editorManager->language() != DocumentLang::JSON || m_textView->isReadOnly())
        return;
    const Indentation indentation = GlobalSettings::shared().indentation();
    JSONFormatterOptions options;
    options.useTabs = !indentation.usesSpaces;
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: a size of 100 becomes
    // 64 and -1 becomes 0.
    options.spaceWidth = int(std::clamp<qint64>(indentation.size, 0, 64));
    const QString text = m_textView->text();
    // The formatter works on a copy of the text. On failure the method returns before any edit, so
    // the document and its undo history stay as they were.
    const auto formatted = UlvoJSONFormatter(options).format(text);
    if (!formatted) {
        // Valid JSON too deep to format is not called invalid.
        if (const auto reason = formatted.error().reasonLeftUnformatted())
            showNotice(QStringLiteral("Not formatted: %1").arg(*reason));
        else
            showNotice(invalidJsonMessage(
                text, formatted.error().hasLocation() ? formatted.error().location : -1));
        return;
    }
    // One edit of the whole text, undone in one step.
    QTextCursor cursor(m_textView->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    LongLinePieces::insertText(cursor, formatted.value());
    cursor.endEditBlock();
    m_textView->restoreCursor(0, false);
}

// The label belongs to no layout: it floats over the editor at a place worked out once, and does
// not follow a later resize. A second notice shown during the first lands on the same spot, above
// it.
void ManagedEditorController::showNotice(const QString &message)
{
    auto *notice = new QLabel(message, this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setFont(Fonts::systemFont(13, Fonts::Weight::Bold));
    notice->setAlignment(Qt::AlignCenter);
    const QColor red =
        NamedColors::color(QStringLiteral("systemRed"), currentEditorTheme().appearance());
    notice->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: "
                                         "8px; padding: 0 5px; }")
                              .arg(red.name()));
    notice->setFixedHeight(24);
    notice->adjustSize();
    // The height must be settled before this line. In a controller 300 pixels high, the 24 pixel
    // label gets y = 300 - 20 - 24 = 256.
    notice->move(20, height() - 20 - notice->height());
    notice->setGraphicsEffect(new QGraphicsOpacityEffect(notice));
    // Starts invisible, because fade runs from whatever opacity the effect has.
    static_cast<QGraphicsOpacityEffect *>(notice->graphicsEffect())->setOpacity(0);
    notice->show();
    notice->raise();
    fade(notice, 1);
    // The 2000 ms run from the start of the fade-in, so the label is fully visible for about 1800
    // and gone after about 2200. With the label as context object, the timer does nothing if the
    // controller has been destroyed meanwhile.
    QTimer::singleShot(noticeMilliseconds, notice,
                       [notice] { fade(notice, 0, [notice] { notice->deleteLater(); }); });
}

void ManagedEditorController::findInText()
{
    m_findBar->open();
}

void ManagedEditorController::selectionChanged()
{
    // The first caret change is swallowed and only sets the flag, so placing the caret in a new
    // editor marks nothing.
    if (m_highlightMatchingBraces && m_didPreviouslyChange)
        m_textView->highlightMatchingBraces();
    m_didPreviouslyChange = true;
}

void ManagedEditorController::hideEvent(QHideEvent *event)
{
    // Replies for a hidden editor are wasted work: drop ours without waiting on the service or
    // restarting it under other editors' requests.
    m_editorManager->highlighter().cancelPendingRequests();
    QWidget::hideEvent(event);
}

} // namespace ulvo
