#pragma once

#include "panels/OptionHolderButton.h"
#include "records/OptionFlag.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QValidator;

namespace ulvo {

class OptionHolder;
class OptionTextField;
class UlvoTextField;

// Binds option controls to the keys of one OptionHolder: it makes flagged text fields, number
// fields, check boxes and popups for keys (filled from the holder) and writes every edit straight
// back, each keystroke and once more when an edit ends. propertyChanged() names the key after
// each write; a binder made with a panel's bind() reports it as a document edit, and writes only
// while the panel may (not once its node has gone).
//
// The holder is held weakly: when its node is gone, edits go nowhere. An edit only ever writes
// what the user typed or picked: showing and leaving a control writes nothing, so a sealed
// secure value that reads empty keeps its stored bytes until the user types a new value, and a
// stored choice the popup does not list stays until the user picks one.
//
// Secrets (passwords, tokens, keys) follow one rule, kept in sealedFlags(): while the key holds
// no value, what the user types is stored with the secure flag; a stored value keeps its flags,
// and where the field has a gear the user may still switch the flag off.
//
// Main thread only; the holder guards itself against the run reading it.
class UIPropertyHelper : public QObject
{
    Q_OBJECT

public:
    // An item of a popup: its title and the number stored when it is picked.
    using Choice = std::pair<QString, qint64>;

    // A number field: `unit` after it ("Seconds"), shown blank as `placeholder`; a blank field
    // stores `defaultValue` when there is one. `validator`, given the field as parent, filters
    // the typing; `width` fixes the field's width in points (0: as the row gives).
    struct Number
    {
        QString unit = {};
        QString placeholder = {};
        std::optional<QString> defaultValue = {};
        std::function<QValidator *(QObject *)> validator = {};
        int width = 0;
    };

    // A control this binder writes from and the key it writes.
    struct Binding
    {
        QString key;
        QPointer<QWidget> control;
    };

    explicit UIPropertyHelper(std::weak_ptr<OptionHolder> holder, QObject *parent = nullptr);

    std::shared_ptr<OptionHolder> holder() const { return m_holder.lock(); }
    // Asked before every write; a write it refuses is dropped.
    void setWriteGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    // The controls made or bound here, in the order they were; deleted ones read null.
    const QList<Binding> &bindings() const { return m_bindings; }

    // `flags` with the secure flag put first when `key` holds no value in `holder` yet: the one
    // rule by which secrets are stored sealed from their first character.
    static QList<OptionFlag> sealedFlags(const OptionHolder *holder, const QString &key,
                                         QList<OptionFlag> flags);

    // A flagged field for `key`: the key's stored flags (else `defaultFlags`), the gear when the
    // user may toggle them, the key's text and the placeholder.
    UlvoTextField *textField(const QString &key, bool isFlagToggleEnabled,
                             const QList<OptionFlag> &defaultFlags, const QString &placeholder);
    // A flagged field for a secret: as textField(), with the flags sealedFlags() gives.
    UlvoTextField *secretField(const QString &key, bool isFlagToggleEnabled,
                               const QList<OptionFlag> &defaultFlags, const QString &placeholder);
    // Stores each text `editor` announces through `changed` under `key` as a secret, for
    // editors that are not line fields (a multi-line key, a certificate's passphrase).
    template <typename Editor>
    void bindSecret(const QString &key, Editor *editor, void (Editor::*changed)(const QString &))
    {
        m_bindings.append({key, editor});
        connect(editor, changed, this,
                [this, key](const QString &text) { storeSecret(key, text); });
    }
    // Stores `text` under `key` with the flags sealedFlags() gives the key's stored flags.
    void storeSecret(const QString &key, const QString &text);

    // A number field for `key` and, with a unit, the row holding it (else the field itself).
    // The field is named after the key.
    QWidget *number(const QString &key, const Number &spec);
    // A check box for `key`, on when the key's value reads as the integer 1.
    OptionHolderButton *checkbox(const QString &key, const QString &title);
    // Makes `box` govern `rows`: from its first toggle on they show while it is on and hide
    // while it is off (`action` says how; both hide today).
    static void governs(OptionHolderButton *box, QList<GridRow> rows,
                        OptionAction action = OptionAction::disable);
    // A popup named `objectName` for `key`: it shows the item whose number the key holds, else
    // item `fallback`, and stores the picked item's number.
    QComboBox *choice(const QString &key, const QString &objectName, const QList<Choice> &items,
                      int fallback = 0);
    // As above for a table whose item n is stored as n.
    QComboBox *choice(const QString &key, const QString &objectName, const QStringList &titles,
                      int fallback = 0);
    // Stores the edits of a field made elsewhere (an OptionTextField made with this binder as
    // its delegate comes here by itself).
    void bindTextField(QLineEdit *field);

    // Stores `control`'s text (and a flagged field's flags) under its key.
    void textDidChange(QLineEdit *control);
    // Stores a flagged field's flags; its text is left as it is.
    void textFieldFlagsDidChange(UlvoTextField *field);
    // Stores "1" or "0" and shows or hides the rows the box governs.
    void checkboxDidToggle(QAbstractButton *control);

signals:
    // A key's value or flags were written.
    void propertyChanged(const QString &key);

private:
    UlvoTextField *makeField(const QString &key, bool isFlagToggleEnabled,
                             const QList<OptionFlag> &flags, const QString &placeholder);
    // The holder when a write may go ahead.
    std::shared_ptr<OptionHolder> writableHolder() const;

    std::weak_ptr<OptionHolder> m_holder;
    std::function<bool()> m_gate;
    QList<Binding> m_bindings;
};

} // namespace ulvo
