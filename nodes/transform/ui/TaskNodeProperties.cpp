/*
 * Lets the user choose which file of the scripts folder a Task node runs, and in which format its
 * output is taken. configure lists the folder, selects the stored name and binds the format popup.
 * A pick goes to selectScript, which checks the file again and then either stores its name or
 * calls refuse, which explains the reason and puts the stored choice back. A link in the hint text
 * opens the folder and creates it first if needed.
 */
#include "nodes/transform/ui/TaskNodeProperties.h"

#include "base/AppSupport.h"
#include "nodes/transform/TaskNode.h"
#include "nodes/transform/ui/ScriptNodeGridProperties.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "platform/theme/NamedColors.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace ulvo {

namespace {

// Stands at index 0 of the popup and means that no script is chosen; the index tests below depend
// on that place.
const QString noScript = QStringLiteral("-");

} // namespace

QStringList TaskNodeProperties::availableScripts()
{
    QDir folder(TaskNode::scriptsFolder());
    // A missing or unreadable folder gives an empty list, which leaves "-" as the only choice to
    // begin with.
    if (!folder.exists() || !folder.isReadable())
        return {};
    // Every entry but those whose name starts with a dot, whatever its kind: the pick is checked.
    QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    names.removeIf([](const QString &name) { return name.startsWith(QLatin1Char('.')); });
    // Plain QString order compares character codes, so "Zip.sh" comes before "awk.sh".
    std::sort(names.begin(), names.end());
    return names;
}

void TaskNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<TaskNode>(object, project);
    const std::shared_ptr<TaskNodeProperty> property = node ? node->taskProperty() : nullptr;
    if (!property)
        return;
    setWindowTitle(QStringLiteral("Task"));
    m_property = property;

    m_scriptPopUp = new QComboBox;
    m_scriptPopUp->setObjectName(QStringLiteral("scriptPopUp"));
    m_scriptPopUp->addItem(noScript);
    m_scriptPopUp->addItems(availableScripts());
    // Needs m_property and the filled popup, so it comes after both.
    showStoredScript();
    connect(m_scriptPopUp, &QComboBox::activated, this, &TaskNodeProperties::selectScript);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("scriptNotice"));
    m_notice->setWordWrap(true);
    m_notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, NamedColors::color(QStringLiteral("systemRed")));
    m_notice->setPalette(palette);
    // Hidden explicitly, so it stays out of sight when the panel is shown, until refuse has
    // something to say.
    m_notice->hide();

    UIPropertyHelper *binder = bind(property->value().options);
    stack()->addWidget(makeHint());
    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Script"), m_scriptPopUp);
    grid->addRow(QString(), m_notice);
    grid->addRow(QStringLiteral("Format output as"),
                 makeOutputFormatPopUp(binder, TaskNodePropertyWrapper::outputKey));
}

QTextBrowser *TaskNodeProperties::makeHint()
{
    const QString folder = TaskNode::scriptsFolder();
    const QString path = QStringLiteral("\"") + folder + QStringLiteral("/\"");
    m_hint = new QTextBrowser;
    m_hint->setObjectName(QStringLiteral("scriptsFolderHint"));
    // A click then just emits anchorClicked; the browser neither loads the folder as a page nor
    // opens it itself.
    m_hint->setOpenLinks(false);
    m_hint->setOpenExternalLinks(false);
    m_hint->setFrameShape(QFrame::NoFrame);
    m_hint->viewport()->setAutoFillBackground(false);
    m_hint->setFixedHeight(70);
    m_hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_hint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hint->document()->setDocumentMargin(20);
    const QString color = NamedColors::color(QStringLiteral("labelColor")).name(QColor::HexArgb);
    // All three values go into one arg call, which fills the markers in a single pass. With
    // chained calls, a "%20" in the encoded link could be taken for a marker. The escaping keeps a
    // folder name with "&" or "<" from breaking the HTML.
    m_hint->setHtml(
        QStringLiteral("<p align=\"center\" style=\"color:%1; line-height:120%\">"
                       "Place your scripts in <a href=\"%2\">%3</a> (click to open) for them "
                       "to show up here.</p>")
            .arg(color, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                 path.toHtmlEscaped()));
    connect(m_hint, &QTextBrowser::anchorClicked, this, &TaskNodeProperties::openScriptsFolderLink);
    return m_hint;
}

void TaskNodeProperties::openScriptsFolderLink(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    // Only the scripts folder is ever made, whatever the link says.
    const QString folder = TaskNode::scriptsFolder();
    // cleanPath drops a trailing slash and resolves ".." on both sides, so "/a/scripts/" and
    // "/a/scripts" count as the same folder.
    if (QDir::cleanPath(url.toLocalFile()) != QDir::cleanPath(folder))
        return;
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(folder));
    // Read after the folder was created, so isDir reflects the result of that step.
    const QFileInfo info(folder);
    // Something else in the folder's place is shown in its folder, never opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? folder : info.absolutePath()));
}

void TaskNodeProperties::selectScript(int index)
{
    if (!m_scriptPopUp || index < 0)
        return;
    // Stays empty for index 0, which clears the node's stored script.
    std::optional<QString> name;
    if (index > 0) {
        name = m_scriptPopUp->itemText(index);
        // The popup was filled when the panel was configured, and the file may have gone since, so
        // the folder is read again.
        if (!availableScripts().contains(*name)) {
            refuse(QStringLiteral("\"%1\" is no longer in the scripts folder.").arg(*name));
            return;
        }
        // The list holds entries of any kind, folders included, so whether one can run is decided
        // here, at the pick.
        if (!TaskNode::isRunnableScript(*name)) {
            refuse(QStringLiteral("\"%1\" cannot run: a script must be an executable file of "
                                  "yours that no one else can change.")
                       .arg(*name));
            return;
        }
    }
    if (m_notice)
        m_notice->hide();
    // Reached only by a pick that passed the checks or by "-". Picking the stored name again
    // returns false and leaves the property as it was.
    write(m_property, [&name](TaskNodeProperty &property) {
        TaskNodePropertyWrapper wrapper = property.value();
        if (wrapper.scriptName == name)
            return false;
        wrapper.scriptName = name;
        property.setValue(std::move(wrapper));
        return true;
    });
}

void TaskNodeProperties::refuse(const QString &why)
{
    if (m_notice) {
        m_notice->setText(why);
        m_notice->show();
    }
    // The popup already displays the refused pick, so it is set back to what the node still holds.
    showStoredScript();
}

void TaskNodeProperties::showStoredScript()
{
    const auto property = m_property.lock();
    if (!m_scriptPopUp || !property)
        return;
    const std::optional<QString> stored = property->value().scriptName;
    if (!stored) {
        m_scriptPopUp->setCurrentIndex(0);
        return;
    }
    int index = m_scriptPopUp->findText(*stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when the name is missing, and 0 would be the "-" entry, so neither counts
    // as a match. With "-", "a.sh" and "b.sh" listed and "old.sh" stored, the search gives -1, the
    // name is appended and index becomes 4 - 1 = 3.
    if (index <= 0) {
        // Kept as the node stores it, so a run reports what is wrong with it; it cannot be
        // picked again.
        m_scriptPopUp->addItem(*stored);
        index = m_scriptPopUp->count() - 1;
        if (auto *model = qobject_cast<QStandardItemModel *>(m_scriptPopUp->model()))
            model->item(index)->setEnabled(false);
    }
    m_scriptPopUp->setCurrentIndex(index);
}

} // namespace ulvo
