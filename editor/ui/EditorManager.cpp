/*
 * Keeps one editor view in step with the theme, the font size and the indent setting. The
 * constructor pushes the current values into the view, its document layout and the highlighter,
 * then subscribes to the signals that announce changes. Those lead back to the same apply methods,
 * this time with a request for a full highlight where colours or size changed. View and ruler are
 * held by guarded pointers, so a late signal after either is gone does nothing to it.
 */
#include "editor/ui/EditorManager.h"

#include "editor/EditorThemes.h"
#include "editor/ui/EditorDocumentLayout.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "graph/Notifications.h"
#include "platform/theme/DesktopAppearance.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

namespace ulvo {

namespace {

// One shadow property in one attribute is enough, so the scan stops at the first.
bool hasGlows(const EditorTheme &theme)
{
    for (const EditorThemeAttribute &attribute : theme.attributes()) {
        for (const EditorThemeProperty &property : attribute.properties) {
            if (property.propertyName == EditorThemeProperty::Name::Shadow)
                return true;
        }
    }
    return false;
}

} // namespace

EditorManager::EditorManager(DocumentLang language, EditorView *textView)
    : QObject(textView), m_textView(textView), m_highlighter(textView->document())
{
    m_highlighter.setLanguage(language);
    // The indent and line height go straight to the document's layout, which the view installed in
    // its own constructor.
    applyShouldIndent(
        GlobalSettings::shared().options()->boolValue(globaloptions::kIndentWrappedLines));
    textView->setManager(this);
    applyMinimumLineHeight();
    // Passing false sets the theme without asking for a highlight; a caller does that through
    // requestFullHighlight().
    apply(currentEditorTheme(), false);

    connect(&m_highlighter, &EditorHighlighter::edited, this, [this] {
        if (m_ruler)
            m_ruler->update();
    });
    // The connections have this object as context, so Qt drops them when the manager is destroyed.
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &EditorManager::settingChanged);
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            &EditorManager::themeChanged);
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this,
            &EditorManager::themeChanged);
}

EditorManager::~EditorManager() = default;

void EditorManager::setShouldIndent(bool on)
{
    // From here on settingChanged() ignores the indent setting, so a later change of it cannot
    // undo the host's choice.
    m_indentFollowsSetting = false;
    applyShouldIndent(on);
}

EditorDocumentLayout *EditorManager::documentLayout() const
{
    // The cast gives null for a document with another kind of layout. Callers then skip the step,
    // and the remembered value in m_shouldIndent still changes.
    return m_textView
               ? qobject_cast<EditorDocumentLayout *>(m_textView->document()->documentLayout())
               : nullptr;
}

void EditorManager::applyShouldIndent(bool on)
{
    m_shouldIndent = on;
    if (EditorDocumentLayout *layout = documentLayout())
        layout->setHangingIndent(on);
}

void EditorManager::applyMinimumLineHeight()
{
    if (EditorDocumentLayout *layout = documentLayout())
        layout->setMinimumLineHeight(currentMinimumCodeLineHeight());
}

void EditorManager::setLanguage(DocumentLang language)
{
    m_highlighter.setLanguage(language);
}

EditorRuler *EditorManager::ruler() const
{
    return m_ruler;
}

void EditorManager::setRuler(EditorRuler *ruler)
{
    m_ruler = ruler;
    if (ruler)
        ruler->update();
}

void EditorManager::requestFullHighlight()
{
    m_highlighter.requestFullHighlight();
}

// Starts from the theme's default text format and lays the properties of its "mustache" attributes
// over it in order, so a later one wins.
QTextCharFormat EditorManager::mustacheFormat(const EditorTheme &theme, qreal pointSize)
{
    QTextCharFormat format = theme.defaultTextAttributes(currentFontSizeText()).format;
    const QFont bold = EditorTheme::codeFont(pointSize, QFont::Bold);
    for (const EditorThemeAttribute &attribute :
         theme.attributes(QStringLiteral("mustache"), HighlightAttributeTag::defaultTag)) {
        for (const EditorThemeProperty &property : attribute.properties) {
            // The theme's font is replaced by the bold code font at the wanted size. Merging just
            // the properties set on that font leaves the format's other font properties alone.
            if (property.propertyName == EditorThemeProperty::Name::Font)
                format.setFont(bold, QTextCharFormat::FontPropertiesSpecifiedOnly);
            else
                property.applyTo(format);
        }
    }
    // The token colour sits in a property of its own. It is copied to the foreground so that the
    // format carries it as ordinary text colour too.
    if (format.hasProperty(EditorTheme::TokenForegroundColorProperty))
        format.setForeground(
            format.property(EditorTheme::TokenForegroundColorProperty).value<QColor>());
    return format;
}

void EditorManager::apply(const EditorTheme &theme, bool requestHighlight)
{
    if (!m_textView)
        return;
    const NamedColors::Appearance appearance = theme.appearance();
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, theme.backgroundColor());
    palette.setColor(QPalette::Window, theme.backgroundColor());
    palette.setColor(QPalette::Text, NamedColors::color(QStringLiteral("textColor"), appearance));
    palette.setColor(QPalette::Highlight,
                     NamedColors::color(QStringLiteral("selectedTextBackgroundColor"), appearance));
    palette.setColor(QPalette::PlaceholderText,
                     NamedColors::color(QStringLiteral("tertiaryLabelColor"), appearance));
    m_textView->setPalette(palette);
    // The viewport is a widget of its own, so it gets the same palette as the view around it.
    m_textView->viewport()->setPalette(palette);
    // Glows of an earlier theme stay in the formats until the next reply replaces them; they
    // are drawn only while the theme has glows.
    m_textView->setDrawsShadows(hasGlows(theme));
    m_highlighter.setTheme(theme);
    m_highlighter.setMustacheFormat(mustacheFormat(theme, currentCodeFontSize()));
    if (m_ruler)
        m_ruler->update();
    if (requestHighlight)
        requestFullHighlight();
}

void EditorManager::applyFontSize(qreal pointSize)
{
    if (!m_textView)
        return;
    // The line height follows the setting, whatever size the host chose for the font.
    applyMinimumLineHeight();
    // The mustache format holds a font of its own, so it is built again below at the same size;
    // otherwise template variables would keep the old one.
    m_textView->setFont(EditorTheme::codeFont(pointSize, QFont::Medium));
    m_highlighter.setMustacheFormat(mustacheFormat(m_highlighter.theme(), pointSize));
    if (m_ruler)
        m_ruler->update();
}

void EditorManager::setWrapping(bool wrap)
{
    if (!m_textView)
        return;
    m_textView->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Wrapped text has nothing to scroll to sideways, so the bar is switched off rather than left
    // to appear when needed.
    m_textView->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_textView->viewport()->update();
    if (m_ruler)
        m_ruler->update();
}

void EditorManager::settingChanged(const QString &key)
{
    if (key == globaloptions::kFontSize) {
        // applyFontSize() asks for no highlight itself, so one is requested here after the new
        // size is in place.
        applyFontSize(currentCodeFontSize());
        requestFullHighlight();
    } else if (key == globaloptions::kEditorTheme) {
        // Goes the same way as a change of desktop appearance: the current theme is read anew and
        // applied.
        themeChanged();
    } else if (key == globaloptions::kIndentWrappedLines && m_indentFollowsSetting) {
        applyShouldIndent(
            GlobalSettings::shared().options()->boolValue(globaloptions::kIndentWrappedLines));
    }
}

void EditorManager::themeChanged()
{
    apply(currentEditorTheme(), true);
}

} // namespace ulvo
