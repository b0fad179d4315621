#pragma once

#include "records/OptionFlag.h"

#include <QList>
#include <QWidget>

namespace ulvo {

class OptionCheck;

// The content of an editor toolbar's flags popover: "Wrap", "Secure", "Variables" and "Auto pair"
// check boxes, each on when `flags` holds its flag and shown only when `enabledFlags` does. A
// click toggles that one flag and reports the new list.
class ManagedEditorFlagController : public QWidget
{
    Q_OBJECT

public:
    ManagedEditorFlagController(QList<OptionFlag> flags, QList<OptionFlag> enabledFlags,
                                QWidget *parent = nullptr);

signals:
    // The new list of flags and the one that was toggled.
    void flagsChanged(const QList<OptionFlag> &flags, OptionFlag changed);

private:
    void optionCheckToggle(const OptionCheck *sender);

    QList<OptionFlag> m_flags;
    QList<OptionFlag> m_enabledFlags;
};

} // namespace ulvo
