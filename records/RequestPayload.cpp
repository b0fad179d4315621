/*
 * Renders a request as two tables, first its method and URL, then its headers, by building
 * temporary collections and handing them to the shared table renderer. The user's headers go in
 * first and the defaults are filled in after them, so a default can see what it must give way to.
 * The request itself is only read.
 */
#include "records/RequestPayload.h"

#include "base/Bundle.h"
#include "records/CollectionPayload.h"

namespace ulvo {

namespace {

std::shared_ptr<QvCollectionElement> row(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

} // namespace

QString methodText(const UlvoRequest &request)
{
    // A missing or blank custom text falls through to the table's name, "CUSTOM"; " REPORT " is
    // returned as "REPORT".
    if (request.method() == QvHttpMethod::Custom) {
        if (const auto custom = request.customMethod(); custom && !custom->trimmed().isEmpty())
            return custom->trimmed();
    }
    return presentation(request.method()).name;
}

void RequestPayload::addDefaultHeaders(QvCollection &rows, const QUrl &url)
{
    const std::pair<QString, QString> defaults[] = {
        {QStringLiteral("Host"), url.host()},
        {QStringLiteral("User-Agent"),
         QStringLiteral("Ulvo/") + Bundle::shortVersionString().toLower()},
        {QStringLiteral("Accept"), QStringLiteral("*/*")},
        {QStringLiteral("Accept-Encoding"), QStringLiteral("deflate, gzip, br")},
    };
    for (const auto &[key, value] : defaults) {
        // Only the key decides: an "accept" row with an empty value still keeps the default Accept
        // out.
        if (!QvCollection::element(key, true, rows))
            rows.elements.append(row(key, value));
    }
}

AttributedText RequestPayload::render(const TextAttributes &attributes,
                                      const PayloadFormattingOptions &) const
{
    // The payload holds a shared pointer that may be null, and everything below dereferences it.
    if (!data())
        return {};
    const UlvoRequest &request = *data();
    // Read once, so the URL row and the default Host come from the same value even if the request
    // changes meanwhile.
    const QUrl url = request.url();
    QvCollection summary;
    summary.elements.append(row(QStringLiteral("Method"), methodText(request)));
    summary.elements.append(row(QStringLiteral("URL"), url.toString(QUrl::FullyEncoded)));

    QvCollection headers;
    for (const Header &header : request.headers()) {
        auto headerRow = row(header.key, header.value);
        // Passes secure as the whole list, without the enabled and variable flags a new row starts
        // with.
        if (header.secure)
            headerRow->setFlags({OptionFlag::secure});
        headers.elements.append(headerRow);
    }
    if (request.sendDefaultHeaders())
        addDefaultHeaders(headers, url);

    AttributedText text = attributedTable(summary, attributes.appearance);
    text.append(QStringLiteral("\n"))
        .append(sectionHeading(QStringLiteral("Request Headers"), attributes.appearance))
        .append(QStringLiteral("\n"))
        .append(attributedTable(headers, attributes.appearance));
    return text;
}

} // namespace ulvo
