#include "nodes/transform/TidyUtil.h"

#include "nodes/transform/MarkupNesting.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <csignal>
#include <mutex>

namespace ulvo {

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// Made on first use: tests name the build's helper from their static initialisers.
struct HelperSetting
{
    std::mutex mutex;
    QString path;
};

HelperSetting &helperSetting()
{
    static HelperSetting setting;
    return setting;
}

// A limit, a crash or a kill ends the helper the same way whatever made it happen. Where the
// markup nests too deep for libtidy's recursive parser (which slows with the square of the depth
// and may overflow its stack first), saying so tells the user what to change.
TidyError worded(TidyError::Kind kind, qint64 limit, const QByteArray &utf8,
                 TidyUtil::OutputType outputType)
{
    const auto syntax = outputType == TidyUtil::OutputType::XML ? MarkupNesting::Syntax::Xml
                                                                : MarkupNesting::Syntax::Html;
    if (MarkupNesting::depth(utf8, syntax, TidyUtil::kMaximumDepth) > TidyUtil::kMaximumDepth)
        return TidyError{TidyError::Kind::TooDeep};
    return TidyError{kind, limit};
}

} // namespace

std::optional<QString> TidyError::reasonLeftUncleaned() const
{
    switch (kind) {
    case Kind::TooDeep:
        return QStringLiteral("it is nested more than %1 levels deep").arg(TidyUtil::kMaximumDepth);
    case Kind::TooLarge:
        return QStringLiteral("cleaned, it would be more than %1 MB")
            .arg(TidyUtil::kMaximumOutputSize / kMiB);
    case Kind::OutOfMemory:
        return QStringLiteral("cleaning it would take more than %1 MB of memory").arg(limit / kMiB);
    case Kind::OutOfTime:
        return QStringLiteral("cleaning it would take more than %1 seconds of processor time")
            .arg(limit);
    case Kind::Crashed:
        return QStringLiteral("the cleaning process stopped unexpectedly");
    case Kind::NotStarted:
        return QStringLiteral("the cleaning process could not be started (%1)").arg(cause);
    case Kind::Failed:
    case Kind::Stopped:
        break;
    }
    return std::nullopt;
}

TidyHelperProcess::Limits TidyUtil::limitsFor(qsizetype bytes)
{
    const qint64 size = std::max<qint64>(bytes, 0);
    TidyHelperProcess::Limits limits;
    limits.addressSpace = std::min(256 * kMiB + 32 * size, 2048 * kMiB);
    limits.cpuSeconds = int(std::min<qint64>(2 + (4 * size + kMiB - 1) / kMiB, 3600));
    return limits;
}

Result<QString, TidyError> TidyUtil::tidyString(const QString &text, OutputType outputType,
                                                const std::function<bool()> &shouldStop,
                                                qsizetype maximumOutputSize)
{
    using Ending = TidyHelperProcess::Outcome::Ending;
    using tidyhelper::Status;

    const QByteArray utf8 = text.toUtf8();
    const TidyHelperProcess::Limits limits = limitsFor(utf8.size());
    TidyHelperProcess::Outcome outcome = TidyHelperProcess::run(
        helperExecutable(), utf8, outputType, limits, maximumOutputSize, shouldStop);
    switch (outcome.ending) {
    case Ending::Stopped:
        return TidyError{TidyError::Kind::Stopped};
    case Ending::NotStarted:
        return TidyError{TidyError::Kind::NotStarted, 0, outcome.error};
    case Ending::AnswerTooLong:
        return TidyError{TidyError::Kind::TooLarge};
    case Ending::Signaled:
        if (outcome.code == SIGXCPU)
            return worded(TidyError::Kind::OutOfTime, limits.cpuSeconds, utf8, outputType);
        return worded(TidyError::Kind::Crashed, 0, utf8, outputType);
    case Ending::Exited:
        break;
    }
    switch (Status(outcome.code)) {
    case Status::Cleaned:
        if (outcome.answer.isEmpty())
            return TidyError{TidyError::Kind::Failed};
        return QString::fromUtf8(outcome.answer);
    case Status::Failed:
        return TidyError{TidyError::Kind::Failed};
    case Status::TooDeep:
        return TidyError{TidyError::Kind::TooDeep};
    case Status::TooLarge:
        return TidyError{TidyError::Kind::TooLarge};
    case Status::OutOfMemory:
        return worded(TidyError::Kind::OutOfMemory, limits.addressSpace, utf8, outputType);
    case Status::NotRun:
        return TidyError{TidyError::Kind::NotStarted, 0,
                         QStringLiteral("it refused its arguments or could not set its limits")};
    }
    return worded(TidyError::Kind::Crashed, 0, utf8, outputType);
}

QStringList TidyUtil::commandLineOptions(OutputType outputType)
{
    QStringList arguments;
    const auto add = [&arguments](const tidyhelper::PinnedOption &option) {
        arguments << QStringLiteral("--") + QLatin1String(option.name)
                  << QLatin1String(option.value);
    };
    std::for_each(std::begin(tidyhelper::commonOptions), std::end(tidyhelper::commonOptions), add);
    for (const tidyhelper::PinnedOption &option : tidyhelper::outputOptions(outputType))
        add(option);
    return arguments;
}

QString TidyUtil::helperExecutable()
{
    {
        HelperSetting &setting = helperSetting();
        std::lock_guard guard(setting.mutex);
        if (!setting.path.isEmpty())
            return setting.path;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ulvo-tidy"));
}

void TidyUtil::setHelperExecutable(const QString &path)
{
    HelperSetting &setting = helperSetting();
    std::lock_guard guard(setting.mutex);
    setting.path = path;
}

} // namespace ulvo
