#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace ulvo {

// One line of the User Scripts pane: the words before and after a scripts folder, and the
// folder.
struct ScriptTextHolder
{
    QString textPre;
    QString textPost;
    QString folder;

    bool operator==(const ScriptTextHolder &) const = default;
};

// The User Scripts pane: where the user puts their own scripts, one line per folder with an
// "Open Folder" button. It stores no setting.
//
// The JavaScript folder (Script nodes) is always listed and made when missing; the shell scripts
// folder (Task nodes) is listed when the application has one and is never made here. The
// buttons open only these folders, and only while each is a real folder: a file or a link
// planted under a folder's name is never handed to the desktop to open.
class UlvoUserScriptsSettingsController : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "userScripts";
    static constexpr const char *iconName = "user-scripts-tab";
    static QString title() { return QStringLiteral("User Scripts"); }

    UlvoUserScriptsSettingsController(const QString &javascriptFolder,
                                      const std::optional<QString> &shellScriptsFolder,
                                      QWidget *parent = nullptr);

    const QList<ScriptTextHolder> &scriptEntries() const { return m_scriptEntries; }

    // Opens the folder of entry `tag` in the desktop's file manager; says whether it asked the
    // desktop to. Nothing opens for a tag that names no entry or a folder that is not there.
    bool openFolder(int tag) const;

private:
    QList<ScriptTextHolder> m_scriptEntries;
};

} // namespace ulvo
