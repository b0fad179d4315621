#pragma once

#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>

#include <memory>

class QUrl;

namespace ulvo {

class TaskNodeProperty;

// The Task node's panel: under the node section, a hint naming the scripts folder (its link
// creates the folder when missing and opens it), the script popup and the output language.
//
// The script popup lists the folder's entries when the panel is shown. A pick is checked again
// as a run checks it (the name is still in the folder, a regular executable file of the user's
// that no one else can write) and only then stored; otherwise nothing is stored and the panel
// says why. A stored name the folder no longer holds is shown greyed as itself.
class TaskNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    // The names in the scripts folder, hidden ones left out, in case-sensitive order; none when
    // the folder is missing or unreadable.
    static QStringList availableScripts();

    QComboBox *scriptPopUp() const { return m_scriptPopUp; }
    QTextBrowser *hint() const { return m_hint; }
    // Why the last pick was not stored, while it stands.
    QLabel *notice() const { return m_notice; }

    // The hint's link: makes the scripts folder (private) when it is missing, then opens it.
    void openScriptsFolderLink(const QUrl &url);

private:
    QTextBrowser *makeHint();
    void selectScript(int index);
    // Selects the stored name in the popup, greyed when the folder lacks it.
    void showStoredScript();
    void refuse(const QString &why);

    std::weak_ptr<TaskNodeProperty> m_property;
    QPointer<QComboBox> m_scriptPopUp;
    QPointer<QTextBrowser> m_hint;
    QPointer<QLabel> m_notice;
};

} // namespace ulvo
