#pragma once

#include "records/OptionFlag.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAbstractButton;
class QLineEdit;

namespace ulvo {

class OptionHolder;
class OptionHolderButton;
class OptionTextField;
class UlvoTextField;

// Binds option controls to the keys of one OptionHolder: it makes flagged text fields and check
// boxes for keys (filled from the holder) and writes every edit straight back, each keystroke
// and once more when an edit ends. propertyChanged() names the key after each write; a panel
// made with DefaultGridProperties::bind() reports it as a document edit.
//
// The holder is held weakly: when its node is gone, edits go nowhere. An edit only ever writes
// what the user typed: showing and leaving a field writes nothing, so a sealed secure value that
// reads empty keeps its stored bytes until the user types a new value.
//
// Main thread only; the holder guards itself against the run reading it.
class UIPropertyHelper : public QObject
{
    Q_OBJECT

public:
    explicit UIPropertyHelper(std::weak_ptr<OptionHolder> holder, QObject *parent = nullptr);

    std::shared_ptr<OptionHolder> holder() const { return m_holder.lock(); }

    // A flagged field for `key`: the key's stored flags (else `defaultFlags`), the gear when the
    // user may toggle them, the key's text and the placeholder.
    UlvoTextField *textField(const QString &key, bool isFlagToggleEnabled,
                             const QList<OptionFlag> &defaultFlags, const QString &placeholder);
    // A flagged field for a secret (a password, token or key): as textField(), but while the key
    // holds no value it starts secure, so what the user first types is stored sealed. The user
    // may still switch the flag off; a stored value keeps its stored flags.
    UlvoTextField *secretField(const QString &key, bool isFlagToggleEnabled,
                               const QList<OptionFlag> &defaultFlags, const QString &placeholder);
    // A check box for `key`, on when the key's value reads as the integer 1.
    OptionHolderButton *checkbox(const QString &key, const QString &title);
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

    std::weak_ptr<OptionHolder> m_holder;
};

} // namespace ulvo
