/*
 * Runs a script from the user's scripts folder and turns what it printed into a document message.
 * The settings wrapper, its JSON conversion and the property hold the chosen script; execute reads
 * them, opens the script through the same checks that isRunnableScript makes, takes the arguments
 * from the first port and hands the open descriptor to TaskProcess. The outcome becomes either a
 * NodeError or a posted document with status Ok or Warning. Ports are looked up by index, so the
 * order in which the constructor adds them matters.
 */
#include "nodes/transform/TaskNode.h"

#include "base/AppSupport.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "nodes/transform/TaskProcess.h"
#include "platform/posix/PrivateFile.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

// The stored name, if it can only name an entry of the folder.
bool isBareName(const QString &name)
{
    // The name is opened relative to the folder's descriptor, so a "/" or ".." would lead out of
    // it, and a null character would end the name early once it reaches the C call. "build.sh"
    // passes; "../build.sh" does not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Owned by the user and writable by no one else: nobody else can have put or changed what runs.
bool isTheUsers(const struct stat &info)
{
    // Mode 0755 has neither write bit and passes; 0775 has the group's and is refused.
    return info.st_uid == ::getuid() && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// The script `name` of the scripts folder, open for running, when it is something the user put
// there to run: a regular file (not a link), executable by its owner, in a folder that is the
// user's, both owned by the user and writable by no one else. Checked on the open descriptors,
// which are then what runs, so nothing can be swapped in between.
posix::UniqueFd openRunnableScript(const QString &folder, const QString &name)
{
    // Stays open until the function returns, because the script is opened relative to this
    // descriptor and not by a second path lookup.
    const posix::FdResult directory = posix::openFolder(folder);
    struct stat info
    {
    };
    // An empty descriptor is the one answer for every refusal, so callers cannot tell a missing
    // folder from one with the wrong owner or mode.
    if (!directory.ok() || ::fstat(directory.fd.get(), &info) != 0 || !isTheUsers(info))
        return {};
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the S_ISREG test below
    // could turn it down.
    posix::FdResult script =
        posix::openAt(directory.fd.get(), QFile::encodeName(name), O_RDONLY | O_NONBLOCK);
    // The owner's execute bit is the one that counts, since isTheUsers requires the owner to be
    // the current user.
    if (!script.ok() || ::fstat(script.fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !(info.st_mode & S_IXUSR) || !isTheUsers(info))
        return {};
    return std::move(script.fd);
}

} // namespace

const QString TaskNodePropertyWrapper::outputKey = QStringLiteral("tasknode.options.output");
const QString TaskNodeProperty::key = QStringLiteral("tasknode.property");

TaskNodePropertyWrapper::TaskNodePropertyWrapper() : options(std::make_shared<OptionHolder>())
{
    options->setStoreEncrypted(true);
    // Kept as text here and read back as a number in execute.
    options->setString(QStringLiteral("0"), outputKey);
}

void to_json(OrderedJson &json, const TaskNodePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    // This function returns nothing, so a holder that cannot be written is reported by throwing.
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    if (record.scriptName)
        json["scriptName"] = toStdString(*record.scriptName);
}

void from_json(const OrderedJson &json, TaskNodePropertyWrapper &record)
{
    // Both members are read before the record is assigned, so a throw leaves it as it was. A
    // missing "options" already throws in at().
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    const auto name = JsonMember::optionalString(json, "scriptName", {});
    if (!holder || !name)
        throw std::domain_error("unreadable Task node settings");
    record.options = std::move(*holder);
    record.scriptName = *name;
}

TaskNodeProperty::TaskNodeProperty()
    : Property<TaskNodePropertyWrapper>(PropertyKey{key}, TaskNodePropertyWrapper())
{}

TaskNode::TaskNode(Token token) : Node(token)
{
    // Arguments becomes index 0 and Output index 1, which is how execute reaches them.
    addPort(PortType::Arguments, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<TaskNodeProperty>());
}

std::shared_ptr<TaskNodeProperty> TaskNode::taskProperty() const
{
    return property<TaskNodeProperty>(TaskNodeProperty::key);
}

QString TaskNode::scriptsFolder()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("scripts"));
}

bool TaskNode::isRunnableScript(const QString &name)
{
    // canonicalPath is empty when the folder does not exist. It also resolves links, so the
    // ownership checks apply to the real folder. The descriptor opened for the test closes on
    // return; execute repeats the checks for itself.
    const QString folder = QDir(scriptsFolder()).canonicalPath();
    return !folder.isEmpty() && isBareName(name) && openRunnableScript(folder, name).isValid();
}

NodeResult TaskNode::execute(Project &project, RunDelegate *delegate)
{
    // A copy, but a shallow one: options is a shared pointer, so the holder is still the
    // property's own.
    const TaskNodePropertyWrapper settings = taskProperty()->value();
    if (!settings.scriptName)
        throw NodeError(shared_from_this(), QStringLiteral("No script selected"),
                        ErrorLevel::Fatal);
    const QString folder = QDir(scriptsFolder()).canonicalPath();
    if (folder.isEmpty())
        throw NodeError(shared_from_this(), QStringLiteral("Script could not be loaded"),
                        ErrorLevel::Fatal);
    // Serves as the script's visible name and in messages; what gets run is the descriptor.
    const QString path = QDir(folder).filePath(*settings.scriptName);
    // A name that is not bare never reaches the open call and ends in the same error as a refused
    // file.
    const posix::UniqueFd script = isBareName(*settings.scriptName)
                                       ? openRunnableScript(folder, *settings.scriptName)
                                       : posix::UniqueFd();
    if (!script.isValid()) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("Script at path ") + path +
                            QStringLiteral(" is not executable"),
                        ErrorLevel::Fatal);
    }

    QStringList arguments;
    // With nothing on the port the script runs without arguments; otherwise each row gives one, in
    // the collection's order.
    if (const auto rows = project.firstIncomingPayload<CollectionPayload>(*ports().at(0))) {
        for (const auto &row : rows->data().elements)
            arguments.append(row->value());
    }
    if (delegate)
        delegate->showStatus(
            AttributedText(QStringLiteral("Executing script: ") + *settings.scriptName));

    const auto stopRequested = [] { return ProjectRunner::isStopRequested(); };
    // Checked once before the start so that a Stop already requested launches nothing; TaskProcess
    // polls the same function while the script runs.
    if (stopRequested())
        throw NodeError(shared_from_this(), QStringLiteral("Task canceled"), ErrorLevel::Info);
    QString startError;
    const auto outcome = TaskProcess::run(script, path, arguments, stopRequested, startError);
    if (!outcome) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("Script at path ") + path +
                            QStringLiteral(" could not be started: ") + startError,
                        ErrorLevel::Fatal);
    }
    // Has to come before the exit status is looked at: a stopped script usually ends by a signal
    // and would otherwise be reported as a warning. Its partial output is dropped.
    if (outcome->stopped)
        throw NodeError(shared_from_this(), QStringLiteral("Task canceled"), ErrorLevel::Info);

    // fromUtf8 puts replacement characters where bytes are invalid, so validity is tested on the
    // raw bytes. Output cut at the limit can also fail the test, when the cut falls inside a
    // multi-byte character.
    QString output = QString::fromUtf8(outcome->output);
    const bool lossy = !outcome->output.isValidUtf8();
    if (outcome->truncated) {
        // run was called with its default limit, so this reads 16 MB.
        output += QStringLiteral("\n[Output cut at %1 MB]")
                      .arg(TaskProcess::defaultOutputLimit / (1024 * 1024));
    }
    if (delegate && lossy) {
        delegate->printIssue(
            QStringLiteral("The script's output is not valid UTF-8: the bytes that "
                           "are not were replaced"),
            ErrorLevel::Warning, shared_from_this(), std::nullopt);
    }
    TriggerStatus status = TriggerStatus::Ok;
    // For a signal, status holds the signal's number, so both fields are needed: "exit 9" and a
    // kill by signal 9 both give 9.
    if (outcome->signaled || outcome->status != 0) {
        status = TriggerStatus::Warning;
        if (delegate) {
            delegate->printIssue(
                outcome->signaled
                    ? QStringLiteral("The script was ended by signal %1").arg(outcome->status)
                    : QStringLiteral("The script exited with status %1").arg(outcome->status),
                ErrorLevel::Warning, shared_from_this(), std::nullopt);
        }
    }

    // The range is checked before narrowing to int: 4294967296 would otherwise wrap to 0 and pass
    // as a real position. Positions that are out of range or unknown fall back to Text.
    const qint64 position = settings.options->intValue(TaskNodePropertyWrapper::outputKey);
    const auto language =
        (position >= 0 && position <= INT_MAX ? documentLangFromRawValue(int(position))
                                              : std::nullopt)
            .value_or(DocumentLang::Text);
    Message message;
    message.payload =
        std::make_shared<DocumentPayload>(Document(language, output, StringEncoding::utf8));
    project.messageBus().post(std::move(message), ports().at(1));
    return {nullptr, project.messages(*this, PortDirection::output), status, {}};
}

} // namespace ulvo
