#pragma once

#include "editor/EditorToolbarOptions.h"
#include "editor/ui/Popover.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QToolButton;

namespace ulvo {

// The 40-point strip above an editor: a title on the left; on the right the encoding, language
// and line-ending popups, a gear button that opens a popover of editor flags and an expand
// button, each shown as its options say. Every choice is announced by a signal; hosts connect
// the ones they need (the managed editor controller all of them, panels and the collection
// editor only the flags).
class ManagedEditorToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 40;

    explicit ManagedEditorToolbar(EditorToolbarOptions toolbarOptions, QWidget *parent = nullptr);

    const EditorToolbarOptions &toolbarOptions() const { return m_options; }
    QComboBox *languageSelector() const { return m_languageSelector; }
    QComboBox *encodingSelector() const { return m_encodingSelector; }
    QComboBox *lineEndingSelector() const { return m_lineEndingSelector; }
    QToolButton *expandButton() const { return m_expandButton; }
    QToolButton *flagButton() const { return m_flagButton; }
    // The flags popover while it is shown.
    Popover *flagPopover() const { return m_flagPopover; }
    const QList<DocumentLang> &activeLanguages() const { return m_activeLanguages; }

    // The line ending chosen; LF when the popup is not offered or nothing is chosen.
    DocumentLineEnding selectedLineEnding() const;
    // Selects the popup item of a line ending in the list; other line endings change nothing.
    void select(DocumentLineEnding lineEnding);
    // Selects the language (XHTML shows as HTML) and the encoding when they are offered.
    void selectLanguage(DocumentLang language);
    void selectEncoding(StringEncoding encoding);
    // The encoding chosen; nothing when none is.
    std::optional<StringEncoding> selectedEncoding() const;
    void setFlags(const QList<OptionFlag> &flags) { m_options.setFlags = flags; }

    // Takes the current theme's appearance and background; done again by itself whenever the
    // editor theme setting, the interface theme or the desktop's appearance changes.
    void applyTheme();

signals:
    void languageChanged(DocumentLang language);
    void encodingChanged(StringEncoding encoding);
    void lineEndingChanged(DocumentLineEnding lineEnding);
    // The new list of flags and the one that was toggled.
    void flagsChanged(const QList<OptionFlag> &flags, OptionFlag changed);
    void expandRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupViews();
    void languageSelected(int index);
    void encodingSelected(int index);
    void lineEndingSelected(int index);
    void flagMenu();
    void flagsReported(const QList<OptionFlag> &flags, OptionFlag changed);

    EditorToolbarOptions m_options;
    QList<DocumentLang> m_activeLanguages;
    QComboBox *m_languageSelector = nullptr;
    QComboBox *m_encodingSelector = nullptr;
    QComboBox *m_lineEndingSelector = nullptr;
    QToolButton *m_expandButton = nullptr;
    QToolButton *m_flagButton = nullptr;
    QPointer<Popover> m_flagPopover;
};

} // namespace ulvo
