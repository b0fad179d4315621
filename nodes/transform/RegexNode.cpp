#include "nodes/transform/RegexNode.h"

#include "base/GrowthBound.h"
#include "base/JsonText.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "records/DocumentPayload.h"

#include <unicode/uregex.h>

namespace ulvo {

namespace {

using RegexHandle = std::unique_ptr<URegularExpression, decltype(&uregex_close)>;

// How much JSON the matches of one search may take next to the text searched.
constexpr GrowthBound kMatchesGrowth;
// What the pretty layout adds for each match ("\n  [", "\n  ],") and for each group
// ("\n    \"", "\","), beyond the group's text.
constexpr qsizetype kMatchLayout = 8;
constexpr qsizetype kGroupLayout = 7;

// What `text` takes inside a JSON string written by our writer, in UTF-16 units: quotes,
// backslashes, slashes and control characters are escaped, a control character without a short
// escape taking six units.
qsizetype jsonStringLength(QStringView text)
{
    qsizetype length = text.size();
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
        case u'\\':
        case u'/':
        case u'\b':
        case u'\f':
        case u'\n':
        case u'\r':
        case u'\t':
            length += 1;
            break;
        default:
            if (c.unicode() < 0x20)
                length += 5;
        }
    }
    return length;
}

// Keeps matching while Stop has not been pressed; ICU calls it every few thousand steps.
UBool continueMatching(const void *context, int32_t)
{
    return !static_cast<const std::atomic<bool> *>(context)->load();
}

} // namespace

const QString RegexPropertyWrapper::ignoreCaseKey = QStringLiteral("regexnode.options.ignoreCase");
const QString RegexPropertyWrapper::multilineKey = QStringLiteral("regexnode.options.multiline");
const QString RegexPropertyWrapper::dotMatchesLineSeparatorsKey =
    QStringLiteral("regexnode.options.dotMatcheSingleLine");
const QString RegexNodeProperty::key = QStringLiteral("regexnode.property");

RegexPropertyWrapper::RegexPropertyWrapper()
    : options(std::make_shared<OptionHolder>()),
      regex(DocumentLang::RegEx, QString(), StringEncoding::utf8)
{
    regex.flags.clear();
    for (const QString *key : {&ignoreCaseKey, &multilineKey, &dotMatchesLineSeparatorsKey})
        options->setString(QStringLiteral("1"), *key);
}

void to_json(OrderedJson &json, const RegexPropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["regex"] = record.regex.toJson();
}

void from_json(const OrderedJson &json, RegexPropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    auto regex = Document::fromJson(json.at("regex"), {QStringLiteral("regex")});
    if (!holder || !regex)
        throw std::domain_error("unreadable Regex node settings");
    record.options = std::move(*holder);
    record.regex = std::move(*regex);
}

RegexNodeProperty::RegexNodeProperty()
    : Property<RegexPropertyWrapper>(PropertyKey{key}, RegexPropertyWrapper())
{}

RegexNode::RegexNode(Token token) : Node(token)
{
    addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<RegexNodeProperty>());
}

std::shared_ptr<RegexNodeProperty> RegexNode::regexProperty() const
{
    return property<RegexNodeProperty>(RegexNodeProperty::key);
}

void RegexNode::cancel()
{
    m_canceled = true;
}

NodeResult RegexNode::execute(Project &project, RunDelegate *)
{
    m_canceled = false;
    const auto input = project.firstIncomingPayload<DocumentPayload>(*ports().at(0));
    if (!input)
        return {};

    const RegexPropertyWrapper settings = regexProperty()->value();
    uint32_t flags = 0;
    if (settings.options->boolValue(RegexPropertyWrapper::ignoreCaseKey))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (settings.options->boolValue(RegexPropertyWrapper::multilineKey))
        flags |= UREGEX_MULTILINE;
    if (settings.options->boolValue(RegexPropertyWrapper::dotMatchesLineSeparatorsKey))
        flags |= UREGEX_DOTALL;

    const QString &pattern = settings.regex.body;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // ICU refuses a pattern length of 0, but takes an empty NUL-terminated pattern (length -1),
    // which matches the empty text at every position.
    RegexHandle regex(pattern.isEmpty()
                          ? uregex_open(u"", -1, flags, &parseError, &status)
                          : uregex_open(reinterpret_cast<const UChar *>(pattern.constData()),
                                        int32_t(pattern.size()), flags, &parseError, &status),
                      &uregex_close);
    if (U_FAILURE(status)) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("Invalid regex: %1 at offset %2")
                            .arg(QString::fromLatin1(u_errorName(status)))
                            .arg(parseError.offset),
                        ErrorLevel::Warning);
    }
    uregex_setMatchCallback(regex.get(), &continueMatching, &m_canceled, &status);

    const QString text = input->data().body;
    uregex_setText(regex.get(), reinterpret_cast<const UChar *>(text.constData()),
                   int32_t(text.size()), &status);
    const int32_t groupCount = uregex_groupCount(regex.get(), &status);
    // Captures may each hold the rest of the text ("(?=(.*))" matches at every position), so the
    // matches are measured as they are found and refused once they pass the bound, before their
    // text is built further. The measure is the pretty text's length with its escapes, in the
    // UTF-16 units the posted document holds.
    const qsizetype limit = kMatchesGrowth.limit(text.size());
    qsizetype length = 2;
    QByteArray matches = "[";
    while (U_SUCCESS(status) && uregex_findNext(regex.get(), &status)) {
        OrderedJson groups = OrderedJson::array();
        length += kMatchLayout;
        for (int32_t group = 0; group <= groupCount; ++group) {
            const int32_t start = uregex_start(regex.get(), group, &status);
            const int32_t end = uregex_end(regex.get(), group, &status);
            // A group that took no part in the match is left out rather than written empty, so
            // later groups move up: flows that index the groups rely on that.
            if (U_SUCCESS(status) && start >= 0) {
                length +=
                    kGroupLayout + jsonStringLength(QStringView(text).mid(start, end - start));
                if (length > limit) {
                    throw NodeError(shared_from_this(),
                                    QStringLiteral("The matches were not written out: they would "
                                                   "be %1.")
                                        .arg(GrowthBound::comparison(length, text.size(),
                                                                     QStringLiteral("the text"))),
                                    ErrorLevel::Warning);
                }
                groups.push_back(text.mid(start, end - start).toStdString());
            }
        }
        // Each match is an array one level in: its pretty lines are indented once more.
        matches += matches.size() == 1 ? "\n  " : ",\n  ";
        matches += prettyJson(groups).replace('\n', "\n  ");
    }
    matches += matches.size() == 1 ? "]" : "\n]";
    if (status == U_REGEX_STOPPED_BY_CALLER)
        throw NodeError(shared_from_this(), QStringLiteral("Stopped by user"), ErrorLevel::Stop);
    if (U_FAILURE(status)) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("Regex search failed: ") +
                            QString::fromLatin1(u_errorName(status)),
                        ErrorLevel::Warning);
    }

    Message message;
    message.payload = std::make_shared<DocumentPayload>(
        Document(DocumentLang::JSON, QString::fromUtf8(matches), StringEncoding::utf8));
    project.messageBus().post(std::move(message), ports().at(1));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
