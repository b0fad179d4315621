#pragma once

#include "editor/ui/Popover.h"
#include "records/AutoCompleteEntry.h"
#include "records/OptionFlag.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QToolButton;

namespace ulvo {

class FieldEditorView;

// Whether a field sits in a table row (no frame, no inset) or stands alone (framed).
enum class UlvoTextFieldAppearance { table = 0, regular = 1 };

// A one-line field bound to an option key that carries the option's flags: secure (the value is
// typed and shown masked, and stored sealed by the options store) and variable (template tokens
// between double braces are highlighted). A gear at the trailing edge opens a popover in which
// the user switches the flags; the field then tells its owner through flagsDidChange().
//
// A secure field never gives its value away: it is masked on screen, cannot be copied, cut or
// dragged out, and reports no text to accessibility or input methods. Its Show button reveals
// the text on screen only (copying stays refused), until the user hides it again or the field
// loses the secure flag.
//
// A field with variables on is edited in the code editor's field variant (`FieldEditorView`),
// laid over the field's text while it has the focus, so variables show as pills while the user
// types and the editor's pairing and completion apply; completion popups attach to every editor
// through `EditorView::setCompleterFactory`. The field's text follows every edit and the usual
// QLineEdit signals tell it (textEdited per edit, editingFinished when editing ends, returnPressed
// on Return), so owners never see the editor. Other fields edit as plain line edits.
class UlvoTextField : public QLineEdit
{
    Q_OBJECT

public:
    UlvoTextField(const QString &optionId, bool isFlagToggleEnabled,
                  UlvoTextFieldAppearance appearance, const QList<OptionFlag> &flags,
                  const QList<OptionFlag> &visibleFlags = {OptionFlag::variable,
                                                           OptionFlag::secure},
                  QWidget *parent = nullptr);

    const QString &optionId() const { return m_optionId; }
    const QList<OptionFlag> &flags() const { return m_flags; }
    const QList<OptionFlag> &visibleFlags() const { return m_visibleFlags; }
    bool isFlagToggleEnabled() const { return m_isFlagToggleEnabled; }
    UlvoTextFieldAppearance fieldAppearance() const { return m_fieldAppearance; }
    bool isSecure() const { return OptionFlag::has(m_flags, OptionFlag::secure); }
    // Tokens are highlighted: the variable flag on a field that is not secure.
    bool variablesEnabled() const;
    QToolButton *flagButton() const { return m_flagButton; }
    // Shown on secure fields: switches the revealed state.
    QToolButton *revealButton() const { return m_revealButton; }
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    // The open flags popover, if any.
    Popover *flagPopover() const { return m_flagPopover; }

    // The editor laid over the text while a field with variables on is being edited, else null.
    FieldEditorView *fieldEditor() const;

    // What the field's editor completes. Without sources of its own, the field completes from
    // its panel's.
    void setAutoCompleteDataSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);
    QList<std::shared_ptr<AutoCompleteDataSource>> autoCompleteDataSources() const;

    // Opens the flags popover beside the gear.
    void flagMenu();
    // Switch one flag as the user did in the popover: update the field, tell the owner, close
    // the popover. Switching secure ends editing; switching variable starts it.
    void setSecureEnabled(bool enabled);
    void setMustacheEnabled(bool enabled);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Queries through which input methods read a field's text; secure fields answer them empty.
    static bool isTextQuery(Qt::InputMethodQuery query);

signals:
    // The user switched a flag; flags() holds the new list.
    void flagsDidChange(ulvo::UlvoTextField *field);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Applies the flags and the appearance: masking, margins, redisplay.
    void updateCell();
    void placeFlagButton();
    QRect textRect() const;
    bool usesFieldEditor() const;
    void beginEditing(Qt::FocusReason reason);
    void endEditing();
    // Tab and Shift+Tab out of the field editor: the focus moves on from the field.
    void leaveEditor(bool forward);

    QString m_optionId;
    QList<OptionFlag> m_flags;
    QList<OptionFlag> m_visibleFlags;
    bool m_isFlagToggleEnabled = true;
    UlvoTextFieldAppearance m_fieldAppearance = UlvoTextFieldAppearance::regular;
    QToolButton *m_flagButton = nullptr;
    QToolButton *m_revealButton = nullptr;
    bool m_revealed = false;
    QPointer<Popover> m_flagPopover;
    QPointer<FieldEditorView> m_fieldEditor;
    std::optional<QList<std::shared_ptr<AutoCompleteDataSource>>> m_autoCompleteDataSources;
    bool m_editing = false;
    bool m_leaving = false;
    bool m_forwardingKey = false;
};

} // namespace ulvo
