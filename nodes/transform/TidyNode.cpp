/*
 * Cleans markup arriving at a node and posts the result as a document. The settings, their JSON
 * form and the property supply the output type; execute works out the input's real content type,
 * refuses what is not HTML, XML or SVG, and passes the text to TidyUtil. The result decides
 * between the cleaned text, the original text with a warning, and an error that ends the run.
 * Ports are addressed by the order in which the constructor adds them.
 */
#include "nodes/transform/TidyNode.h"

#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "nodes/transform/RunWaitNotice.h"
#include "records/DocumentPayload.h"
#include "records/MediaPayload.h"

#include <iterator>

namespace ulvo {

namespace {

// How a content type is named in a message: its case name.
QString caseName(ContentType type)
{
    // Indexed by the enum's numeric value, so the entries must stay in the order ContentType
    // declares its cases. A value past the end gives an empty name.
    static const char *const names[] = {
        "Text",     "HTML",         "XHTML",          "XML",           "SVG",        "JSON",
        "Image",    "Binary",       "UrlEncodedForm", "MultiPartForm", "Collection", "PDF",
        "Markdown", "GraphQLQuery", "Unsupported",    "AnyType",
    };
    const auto index = std::size_t(type);
    return index < std::size(names) ? QString::fromLatin1(names[index]) : QString();
}

} // namespace

const QString TidyNodeProperty::key = QStringLiteral("tidynode.property");

QString tidyOutputTypeTitle(TidyOutputType type)
{
    switch (type) {
    case TidyOutputType::HTML:
        return QStringLiteral("HTML");
    case TidyOutputType::XHTML:
        return QStringLiteral("XHTML");
    case TidyOutputType::XML:
        return QStringLiteral("XML");
    }
    // Reached only for a value that is none of the named cases; the title is then a null string.
    return {};
}

void to_json(OrderedJson &json, const TidyNodePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["outputType"] = int(record.outputType);
}

void from_json(const OrderedJson &json, TidyNodePropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    // Read as 64 bits and range-checked before the cast, so 3 or a very large number throws and
    // cannot become an invalid enum value. The record is assigned only after both members have
    // passed.
    const auto outputType = json.at("outputType").get<qint64>();
    if (!holder || outputType < 0 || outputType > 2)
        throw std::domain_error("unreadable Tidy node settings");
    record.options = std::move(*holder);
    record.outputType = TidyOutputType(outputType);
}

TidyNodeProperty::TidyNodeProperty()
    : Property<TidyNodePropertyWrapper>(PropertyKey{key}, TidyNodePropertyWrapper())
{}

TidyNode::TidyNode(Token token) : Node(token)
{
    addPort(PortType::Input, {PortMessageType::Document, PortMessageType::Payload},
            PortDirection::input, 1);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<TidyNodeProperty>());
}

std::shared_ptr<TidyNodeProperty> TidyNode::tidyProperty() const
{
    return property<TidyNodeProperty>(TidyNodeProperty::key);
}

NodeResult TidyNode::execute(Project &project, RunDelegate *delegate)
{
    // No input is not an error: a default result is returned and nothing is posted.
    const auto input = project.firstIncomingPayload<PayloadType>(*ports().at(0));
    if (!input)
        return {};
    ContentType contentType = input->contentType();
    // A response body is judged by its own Content-Type: the application's MIME table files
    // SVG under plain text.
    const auto media = std::dynamic_pointer_cast<const MediaPayload>(input);
    if (media) {
        // Parameters are cut off before the lookup: "Image/SVG+XML; charset=utf-8" becomes
        // "image/svg+xml". A type the lookup does not know leaves the payload's own content type
        // in place.
        const QString mime = media->data()->rawContentType().section(QLatin1Char(';'), 0, 0);
        if (const auto exact = contentTypeFromMimeText(mime.trimmed().toLower()))
            contentType = *exact;
    }
    // Must follow the correction above, or an SVG response filed as plain text would be refused.
    if (contentType != ContentType::HTML && contentType != ContentType::XML &&
        contentType != ContentType::SVG) {
        throw NodeError(
            shared_from_this(),
            QStringLiteral("Unsupported document input (%1)").arg(caseName(contentType)),
            ErrorLevel::Warning);
    }
    // Selects both the cleaning and the document's language, which is why the two enums have to
    // keep the same order.
    const TidyOutputType outputType = tidyProperty()->value().outputType;
    // The output languages HTML, XHTML and XML follow the output types in the same order.
    DocumentLang language = DocumentLang(int(DocumentLang::HTML) + int(outputType));
    // Kept for the whole method because the fallback below posts it unchanged.
    const QString text = input->text();
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the blocking call to tidyString.
    const RunWaitNotice waitNotice(delegate);
    auto cleaned =
        TidyUtil::tidyString(text, outputType, [] { return ProjectRunner::isStopRequested(); });
    QString body;
    // Stopped is handled before a reason is asked for, because reasonLeftUncleaned has none for
    // it. Failed has none either, so body then stays empty.
    if (cleaned) {
        body = std::move(cleaned).value();
    } else if (cleaned.error().kind == TidyError::Kind::Stopped) {
        throw NodeError(shared_from_this(), QStringLiteral("Stopped by user"), ErrorLevel::Stop);
    } else if (const auto reason = cleaned.error().reasonLeftUncleaned()) {
        // Markup that could not be cleaned goes on as it came, labelled as what it is (a
        // document keeps its own language, a body the one its content type names), and the run
        // says why.
        body = text;
        // With output type HTML, an SVG body that was not cleaned is labelled by its own type, not
        // as HTML. The output type's language remains only when no language is known for the
        // input.
        language = (media ? documentLang(contentType) : input->language()).value_or(language);
        if (delegate)
            delegate->printIssue(
                QStringLiteral("This markup is passed on as received, not cleaned: %1.")
                    .arg(*reason),
                ErrorLevel::Warning, shared_from_this(), std::nullopt);
    }
    Document document(language, body, StringEncoding::utf8);
    document.createdBy = displayName();
    Message message;
    message.payload = std::make_shared<DocumentPayload>(std::move(document));
    project.messageBus().post(std::move(message), ports().at(1));
    // The status is Ok for markup passed on uncleaned as well; the printed issue carries the
    // warning.
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
