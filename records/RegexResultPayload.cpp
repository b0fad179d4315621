/*
 * Turns the matches into JSON and renders that same JSON as styled text, with one character and
 * one paragraph style for the whole of it.
 */
#include "records/RegexResultPayload.h"

namespace ulvo {

OrderedJson RegexResult::toJson() const
{
    // Created as an array up front so that a result without matches is written as [] and not as
    // null.
    OrderedJson list = OrderedJson::array();
    for (const RegexMatch &match : matches) {
        OrderedJson groups = OrderedJson::array();
        for (const QString &group : match.groups)
            groups.push_back(toStdString(group));
        list.push_back(OrderedJson{{"groups", std::move(groups)}});
    }
    return OrderedJson{{"matches", std::move(list)}};
}

QString RegexResultPayload::jsonText() const
{
    return QString::fromUtf8(prettyJson(data().toJson()));
}

AttributedText RegexResultPayload::render(const TextAttributes &attributes,
                                          const PayloadFormattingOptions &) const
{
    return AttributedText(text(), attributes.character, attributes.paragraph);
}

} // namespace ulvo
