#pragma once

#include "editor/EditorHighlighter.h"
#include "editor/EditorTheme.h"
#include "records/DocumentLang.h"

#include <QObject>
#include <QPointer>

namespace ulvo {

class EditorDocumentLayout;
class EditorRuler;
class EditorView;

// The highlighting client of one editor view and what goes with it: the current theme, font
// size, minimum line height and soft wrapping applied to the view, and the ruler kept up to
// date. It owns the
// EditorHighlighter of the view's document and follows the settings: a change of editor theme,
// of the desktop's appearance or of the font size re-applies itself.
//
// Made by whoever hosts the view (the managed editor controller, node panels); it is a child of
// the view, which refers back to it. Main thread only.
class EditorManager : public QObject
{
    Q_OBJECT

public:
    // Attaches to the view and applies the current theme without asking for a highlight.
    EditorManager(DocumentLang language, EditorView *textView);
    ~EditorManager() override;

    EditorView *textView() const { return m_textView; }
    EditorHighlighter &highlighter() { return m_highlighter; }

    DocumentLang language() const { return m_highlighter.language(); }
    void setLanguage(DocumentLang language);

    EditorRuler *ruler() const;
    void setRuler(EditorRuler *ruler);

    // Whether the continuation lines of wrapped lines are indented (in a view whose layout
    // indents them: the full code editor). It follows the "global.options.indentWrappedLines"
    // setting as it is announced, until a host sets its own value here.
    bool shouldIndent() const { return m_shouldIndent; }
    void setShouldIndent(bool on);
    // Template variables are coloured only while this is on.
    bool autoCompleteEnabled() const { return m_highlighter.autoCompleteEnabled(); }
    void setAutoCompleteEnabled(bool on) { m_highlighter.setAutoCompleteEnabled(on); }

    void requestFullHighlight();
    void apply(const EditorTheme &theme, bool requestHighlight);
    // The code font at `pointSize` over the whole text; lines keep the minimum height of the
    // "global.options.fontSize" setting.
    void applyFontSize(qreal pointSize);
    void setWrapping(bool wrap);

    // The format of template variables in `theme` at the current font size.
    static QTextCharFormat mustacheFormat(const EditorTheme &theme, qreal pointSize);

private:
    void settingChanged(const QString &key);
    void themeChanged();
    void applyShouldIndent(bool on);
    // Lines at least as tall as the "global.options.fontSize" setting asks.
    void applyMinimumLineHeight();
    EditorDocumentLayout *documentLayout() const;

    QPointer<EditorView> m_textView;
    EditorHighlighter m_highlighter;
    QPointer<EditorRuler> m_ruler;
    bool m_shouldIndent = false;
    bool m_indentFollowsSetting = true;
};

} // namespace ulvo
