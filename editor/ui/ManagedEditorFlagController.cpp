/*
 * Builds a column of check boxes from one table and keeps the current flag list. A click goes to
 * optionCheckToggle, which changes the list and emits it whole together with the flag that
 * changed.
 */
#include "editor/ui/ManagedEditorFlagController.h"

#include "editor/ui/OptionCheck.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

struct FlagCheck
{
    const char *title;
    const char *objectName;
    OptionFlag flag;
};

// Top to bottom, as the popover shows them.
const FlagCheck flagChecks[] = {
    {"Wrap", "wrapCheck", OptionFlag::wrap},
    {"Secure", "secureCheck", OptionFlag::secure},
    {"Variables", "variablesCheck", OptionFlag::variable},
    {"Auto pair {[(\"", "autoPairCheck", OptionFlag::autoPair},
};

} // namespace

ManagedEditorFlagController::ManagedEditorFlagController(QList<OptionFlag> flags,
                                                         QList<OptionFlag> enabledFlags,
                                                         QWidget *parent)
    : QWidget(parent), m_flags(std::move(flags)), m_enabledFlags(std::move(enabledFlags))
{
    setObjectName(QStringLiteral("ManagedEditorFlagController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    for (const FlagCheck &entry : flagChecks) {
        auto *check = new OptionCheck(QString::fromLatin1(entry.title), this);
        check->setObjectName(QString::fromLatin1(entry.objectName));
        check->flag = entry.flag;
        check->setChecked(m_flags.contains(entry.flag));
        // A flag that is set but not enabled gets a hidden box; it stays in m_flags and is
        // reported along with the others.
        check->setVisible(m_enabledFlags.contains(entry.flag));
        connect(check, &OptionCheck::clicked, this, [this, check] { optionCheckToggle(check); });
        layout->addWidget(check, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    setFixedWidth(130);
}

// The list decides, not the box's check state: a flag found is removed, a missing one is appended.
// From wrap alone, a click on "Auto pair" gives wrap, autoPair, and another gives wrap again.
// Removal takes the first match, so a flag should be listed once.
void ManagedEditorFlagController::optionCheckToggle(const OptionCheck *sender)
{
    if (!sender || !sender->flag)
        return;
    const OptionFlag flag = *sender->flag;
    if (const qsizetype at = m_flags.indexOf(flag); at >= 0)
        m_flags.removeAt(at);
    else
        m_flags.append(flag);
    emit flagsChanged(m_flags, flag);
}

} // namespace ulvo
