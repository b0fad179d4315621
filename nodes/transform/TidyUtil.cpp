/*
 * Cleans markup by handing it to a separate helper program and translating the answer. tidyString
 * builds the request, with memory and processor limits that limitsFor derives from the input size,
 * and blocks until the helper answers or fails. Failures of the run go through fromHelper, while
 * statuses the helper itself reports are mapped in tidyString; both end as a TidyError.
 * reasonLeftUncleaned later turns that error into text for the user.
 */
#include "nodes/transform/TidyUtil.h"

#include "helpers/HelperProtocol.h"

#include <algorithm>

namespace ulvo {

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

const HelperWording &tidyWording()
{
    static const HelperWording wording{
        QStringLiteral("cleaning it would take more than %1 MB of memory"),
        QStringLiteral("cleaning it would take more than %1 seconds of processor time"),
        QStringLiteral("the cleaning process"),
    };
    return wording;
}

// The limit and cause travel along where reasonLeftUncleaned needs them for its text.
// AnswerTooLong carries none, as the TooLarge message takes its figure from a constant.
TidyError fromHelper(const HelperFailure &failure)
{
    using Kind = TidyError::Kind;
    switch (failure.kind) {
    case HelperFailure::Kind::Stopped:
        return TidyError{Kind::Stopped};
    case HelperFailure::Kind::OutOfMemory:
        return TidyError{Kind::OutOfMemory, failure.limit};
    case HelperFailure::Kind::OutOfTime:
        return TidyError{Kind::OutOfTime, failure.limit};
    case HelperFailure::Kind::AnswerTooLong:
        return TidyError{Kind::TooLarge};
    case HelperFailure::Kind::NotStarted:
        return TidyError{Kind::NotStarted, 0, failure.cause};
    case HelperFailure::Kind::Lost:
        return TidyError{Kind::Lost, 0, failure.cause};
    case HelperFailure::Kind::Stalled:
        return TidyError{Kind::Stalled, failure.limit};
    case HelperFailure::Kind::Crashed:
        // Leaves the switch so that Crashed shares its return with any value outside the enum.
        break;
    }
    return TidyError{Kind::Crashed};
}

} // namespace

std::optional<QString> TidyError::reasonLeftUncleaned() const
{
    // Rebuilds the helper's failure from the stored limit and cause, the reverse of fromHelper, so
    // that the sentence is composed by HelperFailure from tidyWording.
    const auto helper = [this](HelperFailure::Kind failure) {
        return HelperFailure{failure, limit, cause}.reason(tidyWording());
    };
    switch (kind) {
    case Kind::TooDeep:
        return QStringLiteral("it is nested more than %1 levels deep").arg(TidyUtil::kMaximumDepth);
    case Kind::TooLarge:
        return QStringLiteral("cleaned, it would be more than %1 MB")
            .arg(TidyUtil::kMaximumOutputSize / kMiB);
    case Kind::OutOfMemory:
        return helper(HelperFailure::Kind::OutOfMemory);
    case Kind::OutOfTime:
        return helper(HelperFailure::Kind::OutOfTime);
    case Kind::Crashed:
        return helper(HelperFailure::Kind::Crashed);
    case Kind::NotStarted:
        return helper(HelperFailure::Kind::NotStarted);
    case Kind::Lost:
        return helper(HelperFailure::Kind::Lost);
    case Kind::Stalled:
        return helper(HelperFailure::Kind::Stalled);
    // No text for these two, so a caller has to deal with them itself.
    case Kind::Failed:
    case Kind::Stopped:
        break;
    }
    return std::nullopt;
}

HelperRun::Limits TidyUtil::limitsFor(qsizetype bytes)
{
    const qint64 size = std::max<qint64>(bytes, 0);
    HelperRun::Limits limits;
    // 1 MiB of input gives 256 + 32 = 288 MiB, unless the shared budget is smaller.
    limits.addressSpace = std::min(256 * kMiB + 32 * size, HelperBudget::kSharedBytes);
    // Two seconds plus four per MiB, rounded up: 0 bytes give 2, 1 byte gives 3, 1 MiB gives 6.
    // The cap is applied in 64 bits, before the cast to int.
    limits.cpuSeconds = int(std::min<qint64>(2 + (4 * size + kMiB - 1) / kMiB, 3600));
    return limits;
}

Result<QString, TidyError> TidyUtil::tidyString(const QString &text, OutputType outputType,
                                                const std::function<bool()> &shouldStop,
                                                qsizetype maximumOutputSize)
{
    namespace status = helper::status;
    // The helper receives UTF-8, so the limits are sized from these bytes and not from the
    // string's UTF-16 length.
    const QByteArray utf8 = text.toUtf8();
    HelperRun::Request request;
    request.executable = HelperRun::programPath(QLatin1String(kHelperProgram));
    request.arguments = {tidyhelper::outputArgument, tidyhelper::outputTypeName(outputType)};
    request.input = {utf8};
    request.limits = limitsFor(utf8.size());
    request.answerLimit = maximumOutputSize;
    request.shouldStop = shouldStop;
    auto ran = HelperRun::run(request);
    // An error here means the run itself failed; a helper that finished reports its result through
    // answer.status.
    if (!ran)
        return fromHelper(ran.error());
    HelperRun::Answer &answer = ran.value();
    switch (answer.status) {
    case status::done:
        // An empty answer counts as a failure even though the helper reported success.
        if (answer.bytes.isEmpty())
            return TidyError{TidyError::Kind::Failed};
        return QString::fromUtf8(answer.bytes);
    case status::failed:
        return TidyError{TidyError::Kind::Failed};
    case tidyhelper::tooDeepStatus:
        return TidyError{TidyError::Kind::TooDeep};
    // A status outside the known ones is treated as a crash, so its bytes are not used.
    default:
        return TidyError{TidyError::Kind::Crashed};
    }
}

QStringList TidyUtil::commandLineOptions(OutputType outputType)
{
    QStringList arguments;
    // Each option becomes two separate arguments, the name with "--" in front and then its value.
    // The common options come first, followed by those of the output type.
    const auto add = [&arguments](const tidyhelper::PinnedOption &option) {
        arguments << QStringLiteral("--") + QLatin1String(option.name)
                  << QLatin1String(option.value);
    };
    std::for_each(std::begin(tidyhelper::commonOptions), std::end(tidyhelper::commonOptions), add);
    for (const tidyhelper::PinnedOption &option : tidyhelper::outputOptions(outputType))
        add(option);
    return arguments;
}

} // namespace ulvo
