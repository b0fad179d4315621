#include "nodes/data/QueryNode.h"

#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/transform/LabelNode.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/MediaPayload.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace ulvo {

namespace {

// Line feed, vertical tab, form feed, carriage return, next line and the Unicode line and
// paragraph separators.
bool isLineBreak(QChar c)
{
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

} // namespace

std::optional<QString> percentDecodedUtf8(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QueryNode::QueryNode(Token token) : Node(token)
{
    addPort(PortType::Input, {PortMessageType::Document, PortMessageType::Payload},
            PortDirection::input, 1);
    addPort(PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 64);
    addProperty(std::make_shared<NoteNodeProperty>());
}

NodeResult QueryNode::execute(Project &project, RunDelegate *delegate)
{
    std::optional<Document> document;
    const QList<Message> incoming = project.messageBus().messages(*ports().at(0), project);
    if (!incoming.isEmpty()) {
        const auto &payload = incoming.first().payload;
        if (const auto documentPayload =
                std::dynamic_pointer_cast<const DocumentPayload>(payload)) {
            document = documentPayload->data();
        } else if (const auto media = std::dynamic_pointer_cast<const MediaPayload>(payload)) {
            document = media->asDocument();
            if (!document && delegate)
                delegate->printIssue(QStringLiteral("Input was of unsupported content type"),
                                     ErrorLevel::Warning, shared_from_this(), std::nullopt);
        }
    }

    QvCollection collection;
    if (document) {
        static const QRegularExpression parameter(QStringLiteral("(\\?|\\&|^)([^=]+)\\=([^&]+)"));
        const QString &body = document->body;
        // Only a single line is a query; the search itself runs over the untrimmed body.
        QStringView trimmed = body;
        while (!trimmed.isEmpty() && isLineBreak(trimmed.back()))
            trimmed.chop(1);
        while (!trimmed.isEmpty() && isLineBreak(trimmed.front()))
            trimmed = trimmed.mid(1);
        if (std::none_of(trimmed.begin(), trimmed.end(), isLineBreak)) {
            for (auto matches = parameter.globalMatch(body); matches.hasNext();) {
                const QRegularExpressionMatch match = matches.next();
                const QString name = match.captured(2);
                const QString rawValue = match.captured(3);
                const QString key = name.mid(name.lastIndexOf(QLatin1Char('?')) + 1);
                collection.elements.append(std::make_shared<QvCollectionElement>(
                    key, percentDecodedUtf8(rawValue).value_or(rawValue), QString()));
            }
        }
    }
    Message message;
    message.payload = std::make_shared<CollectionPayload>(std::move(collection));
    project.messageBus().post(std::move(message), ports().at(1));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
