#include "nodes/data/UlvoXPath.h"

#include "base/JsonText.h"
#include "helpers/HelperProtocol.h"
#include "helpers/XPathProtocol.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ulvo {

namespace {

using xpathhelper::AnswerTag;

constexpr qint64 kMiB = qint64(1) << 20;
constexpr int xpathExpressionError = 1207;
// libxml2's code for a failed allocation. The helper ends at a failed allocation before libxml2
// can report one, so this code reaches us only from libxml2's fixed limits.
constexpr int noMemoryError = 2;

const HelperWording &xpathWording()
{
    static const HelperWording wording{
        QStringLiteral("this XML would take more than %1 MB of memory to read and query"),
        QStringLiteral("the query would take more than %1 seconds of processor time over this XML"),
        QStringLiteral("the XPath process"),
    };
    return wording;
}

HelperFailure garbled()
{
    return HelperFailure{HelperFailure::Kind::Crashed};
}

void appendCount(QByteArray &to, quint32 count)
{
    to.append(reinterpret_cast<const char *>(&count), sizeof count);
}

// The request the helper reads before the document (XPathProtocol.h).
QByteArray request(const QString &query, const QMap<QString, QString> &namespaces)
{
    QByteArray head;
    const auto appendText = [&head](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        if (utf8.size() > std::numeric_limits<quint32>::max())
            throw XmlError(xpathExpressionError, QStringLiteral("The query is too long"));
        appendCount(head, quint32(utf8.size()));
        head.append(utf8);
    };
    appendText(query);
    appendCount(head, quint32(namespaces.size()));
    for (auto it = namespaces.cbegin(); it != namespaces.cend(); ++it) {
        appendText(it.key());
        appendText(it.value());
    }
    return head;
}

template <class T> bool readValue(QByteArrayView &bytes, T &value)
{
    if (bytes.size() < qsizetype(sizeof value))
        return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes = bytes.sliced(sizeof value);
    return true;
}

// libxml2's error: its code, its message with white space and line breaks made plain, and what
// its generic error function said, one line each without the name of the function that said it.
Result<XmlError, HelperFailure> xmlError(QByteArrayView bytes)
{
    qint32 code = 0;
    quint32 length = 0;
    if (!readValue(bytes, code) || !readValue(bytes, length) || length > quint32(bytes.size()))
        return garbled();
    XmlError error(code, QString::fromUtf8(bytes.first(length)).simplified());
    QStringList lines;
    for (QString line :
         QString::fromUtf8(bytes.sliced(length)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        static const QRegularExpression functionName(QStringLiteral("^\\w+: "));
        lines.append(line.remove(functionName).simplified());
    }
    if (const QString said = lines.join(QStringLiteral("; ")); !said.isEmpty())
        error.message += QStringLiteral(": ") + said;
    return error;
}

// The texts, each ended by a NUL, as the pretty-printed array of JSON strings, written straight
// from the answer: a list of a million values held as JSON values first would take many times
// the answer.
Result<QByteArray, HelperFailure> textsArray(QByteArrayView bytes)
{
    PrettyJsonStringArray array;
    // Each text's line adds its indentation, quotes, comma and line break.
    array.reserve(bytes.size() + 5 * bytes.count('\0') + 3);
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\0');
        if (end < 0)
            return garbled();
        const QByteArrayView text = bytes.first(end);
        // Bytes that are not UTF-8 are read as the replacement character, as any text is.
        if (text.isValidUtf8())
            array.append(std::string_view(text.data(), size_t(text.size())));
        else
            array.append(QString::fromUtf8(text).toUtf8().toStdString());
        bytes = bytes.sliced(end + 1);
    }
    return std::move(array).finish();
}

// Why libxml2 stopped short of the document's end, believed only in the form the protocol gives
// it: a reason it names, with a figure where the reason has one.
std::optional<XPathFailure> documentCut(QByteArrayView bytes)
{
    char reason = 0;
    quint32 figure = 0;
    if (!readValue(bytes, reason) || !readValue(bytes, figure) || !bytes.isEmpty())
        return std::nullopt;
    XPathFailure failure{XPathFailure::Kind::DocumentCut};
    failure.cutAt = figure;
    switch (xpathhelper::CutReason(reason)) {
    case xpathhelper::CutReason::Depth:
        failure.cut = XPathFailure::Cut::Depth;
        break;
    case xpathhelper::CutReason::Entities:
        failure.cut = XPathFailure::Cut::Entities;
        break;
    case xpathhelper::CutReason::Length:
        failure.cut = XPathFailure::Cut::Length;
        break;
    case xpathhelper::CutReason::Unread:
        failure.cut = XPathFailure::Cut::Unread;
        break;
    case xpathhelper::CutReason::NulCharacter:
        failure.cut = XPathFailure::Cut::NulCharacter;
        break;
    default:
        return std::nullopt;
    }
    const bool counted = failure.cut == XPathFailure::Cut::Depth ||
                         failure.cut == XPathFailure::Cut::Unread ||
                         failure.cut == XPathFailure::Cut::NulCharacter;
    if (counted != (figure != 0))
        return std::nullopt;
    return failure;
}

// Why libxml2 did not read the document whole, as a clause.
QString cutReason(XPathFailure::Cut cut, quint32 at)
{
    switch (cut) {
    case XPathFailure::Cut::Depth:
        return QStringLiteral("the XML nests more than %1 levels, deeper than the XML parser reads")
            .arg(at);
    case XPathFailure::Cut::Entities:
        return QStringLiteral("the XML's entities refer to themselves or expand further than the "
                              "XML parser allows");
    case XPathFailure::Cut::Length:
        return QStringLiteral(
            "the XML holds a text, name or attribute value longer than the XML parser reads");
    case XPathFailure::Cut::Unread:
        return QStringLiteral("the XML parser stopped reading this XML at line %1, before its end "
                              "(another root element, or text it could not read, follows there)")
            .arg(at);
    case XPathFailure::Cut::NulCharacter:
        return QStringLiteral(
                   "the XML holds a NUL character at line %1, where the XML parser stops reading")
            .arg(at);
    }
    return {};
}

// A number, string or boolean result as the one JSON value it stands for.
Result<QByteArray, HelperFailure> scalarArray(AnswerTag tag, QByteArrayView bytes)
{
    OrderedJson value;
    switch (tag) {
    case AnswerTag::Boolean:
        if (bytes.size() != 1 || (bytes[0] != '0' && bytes[0] != '1'))
            return garbled();
        value = bytes[0] == '1';
        break;
    case AnswerTag::Number: {
        double number = 0;
        if (!readValue(bytes, number) || !bytes.isEmpty() || !std::isfinite(number))
            return garbled();
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            value = static_cast<long long>(number);
        else
            value = number;
        break;
    }
    default:
        value = toStdString(QString::fromUtf8(bytes));
        break;
    }
    return prettyJson(OrderedJson::array({value}));
}

} // namespace

QString XmlError::localizedDescription() const
{
    return QStringLiteral("%1 (XML error %2)").arg(message).arg(code);
}

QString XPathFailure::reason() const
{
    switch (kind) {
    case Kind::SelectionTooLarge:
        return selection.reason();
    case Kind::TooManyNodes:
        return QStringLiteral(
            "the query passes more nodes through one of its steps than the XPath engine can hold");
    case Kind::DocumentCut:
        return cutReason(cut, cutAt);
    case Kind::Helper:
        break;
    }
    return helper.reason(xpathWording());
}

HelperRun::Limits UlvoXPath::limitsFor(qsizetype bytes)
{
    const qint64 size = std::max<qint64>(bytes, 0);
    HelperRun::Limits limits;
    limits.addressSpace = std::min(256 * kMiB + 32 * size, HelperBudget::kSharedBytes);
    limits.cpuSeconds = int(std::min<qint64>(4 + (4 * size + kMiB - 1) / kMiB, 3600));
    return limits;
}

Result<QString, XPathFailure> UlvoXPath::evaluateXPath(const QString &query, const QString &xml,
                                                       const QMap<QString, QString> &namespaces,
                                                       const std::function<bool()> &shouldStop,
                                                       const GrowthBound &bound)
{
    QByteArray document = xml.toUtf8();
    const qsizetype documentSize = document.size();
    const qsizetype limit = bound.limit(documentSize);

    HelperRun::Request run;
    run.executable = HelperRun::programPath(QLatin1String(kHelperProgram));
    run.arguments = {xpathhelper::selectionLimitArgument, QByteArray::number(limit)};
    run.input = {request(query, namespaces), std::move(document)};
    run.limits = limitsFor(documentSize);
    // The texts with their ends are no longer than their measure, which the helper holds to the
    // limit; the tag, or an error with what libxml2 said, comes on top.
    run.answerLimit = limit + qsizetype(xpathhelper::errorAnswerLimit);
    run.shouldStop = shouldStop;
    auto ran = HelperRun::run(run);
    // Each copy goes as soon as the next has what it needs: the document once the helper has it,
    // the answer once it is written out as JSON.
    run.input.clear();
    if (!ran)
        return XPathFailure{XPathFailure::Kind::Helper, {}, ran.error()};
    if (ran.value().status != helper::status::done || ran.value().bytes.isEmpty())
        return XPathFailure{XPathFailure::Kind::Helper, {}, garbled()};
    QByteArray answer = std::move(ran.value().bytes);

    const auto tag = AnswerTag(answer.front());
    QByteArrayView rest = QByteArrayView(answer).sliced(1);
    Result<QByteArray, HelperFailure> array = garbled();
    switch (tag) {
    case AnswerTag::Texts:
        array = textsArray(rest);
        break;
    case AnswerTag::Boolean:
    case AnswerTag::Number:
    case AnswerTag::String:
        array = scalarArray(tag, rest);
        break;
    case AnswerTag::TooLarge: {
        quint64 measured = 0;
        // The helper's figure is believed only as far as it agrees with the limit it was given.
        if (!readValue(rest, measured) || !rest.isEmpty() || measured <= quint64(limit))
            break;
        return XPathFailure{XPathFailure::Kind::SelectionTooLarge,
                            SelectionTooLarge{qsizetype(std::min<quint64>(
                                                  measured, std::numeric_limits<qsizetype>::max())),
                                              documentSize}};
    }
    case AnswerTag::Cut:
        if (auto cut = documentCut(rest))
            return *std::move(cut);
        break;
    case AnswerTag::Error: {
        auto error = xmlError(rest);
        if (!error)
            break;
        if (error.value().code == noMemoryError)
            return XPathFailure{XPathFailure::Kind::TooManyNodes};
        throw error.value();
    }
    }
    answer.clear();
    if (!array)
        return XPathFailure{XPathFailure::Kind::Helper, {}, array.error()};
    return QString::fromUtf8(array.value());
}

} // namespace ulvo
