/*
 * Shows one line of text and one button for each scripts folder, and opens a folder on request.
 * The constructor builds m_scriptEntries first and then makes the rows from it. An entry's index
 * ties everything together: it is the grid row, part of the object names and the tag that the
 * button passes to openFolder(), so the list must keep its order afterwards.
 */
#include "documents/ui/UlvoUserScriptsSettingsController.h"

#include "base/AppSupport.h"
#include "platform/theme/Fonts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace ulvo {

namespace {

// The line of one entry: its words, and the folder's path quoted in bold with a closing "/".
QString entryText(const ScriptTextHolder &entry)
{
    // cleanPath() drops a trailing separator, so "/home/me/scripts/" and "/home/me/scripts" both
    // end in a single one.
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(entry.folder)) + u'/';
    // The label reads rich text, so each part is escaped; a folder called "a<b>" would otherwise
    // be taken as markup.
    return entry.textPre.toHtmlEscaped() + QStringLiteral("<b>\"") + path.toHtmlEscaped() +
           QStringLiteral("\"</b>") + entry.textPost.toHtmlEscaped();
}

} // namespace

UlvoUserScriptsSettingsController::UlvoUserScriptsSettingsController(
    const QString &javascriptFolder, const std::optional<QString> &shellScriptsFolder,
    QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(title());
    // Made before the rows, so that the button has a folder to open even on first use.
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(javascriptFolder));
    m_scriptEntries.append({QStringLiteral("Place your JavaScript files in "),
                            QStringLiteral(" for them to be accessible in Script nodes"),
                            javascriptFolder});
    if (shellScriptsFolder)
        m_scriptEntries.append({QStringLiteral("Place your Shell scripts in "),
                                QStringLiteral(" for them to become available in Task nodes"),
                                *shellScriptsFolder});

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(20);
    for (int tag = 0; tag < m_scriptEntries.size(); ++tag) {
        auto *line = new QLabel(entryText(m_scriptEntries.at(tag)));
        line->setObjectName(QStringLiteral("scriptEntry%1").arg(tag));
        line->setTextFormat(Qt::RichText);
        line->setFont(Fonts::systemFont(13));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *open = new QPushButton(QStringLiteral("Open Folder"));
        open->setObjectName(QStringLiteral("openFolder%1").arg(tag));
        open->setFixedWidth(100);
        connect(open, &QPushButton::clicked, this, [this, tag] { openFolder(tag); });
        grid->addWidget(line, tag, 0, Qt::AlignTop);
        grid->addWidget(open, tag, 1, Qt::AlignTop);
    }
    // The empty row after the last entry takes the spare height and keeps the lines at the top:
    // with two entries in rows 0 and 1, row 2 stretches.
    grid->setRowStretch(int(m_scriptEntries.size()), 1);
    grid->setColumnStretch(0, 1);
    setMinimumWidth(500);
}

// The folder is examined on each call, so one that was removed or replaced since the pane was
// built is refused.
bool UlvoUserScriptsSettingsController::openFolder(int tag) const
{
    if (tag < 0 || tag >= m_scriptEntries.size())
        return false;
    const QFileInfo folder(m_scriptEntries.at(tag).folder);
    // isDir() follows links and is true for a link to a folder, so links need their own test.
    if (!folder.isDir() || folder.isSymLink())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
}

} // namespace ulvo
