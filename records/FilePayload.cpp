/*
 * Presents a file reference as a table of facts and as the curl arguments and header of an upload,
 * asking the File record for each.
 */
#include "records/FilePayload.h"

#include "records/AttachementOption.h"
#include "records/CollectionPayload.h"

namespace ulvo {

AttributedText FilePayload::render(const TextAttributes &attributes,
                                   const PayloadFormattingOptions &) const
{
    const QvCollection facts = fileInfoCollection(data());
    if (const auto path = QvCollection::element(QStringLiteral("path"), true, facts)) {
        QTextCharFormat link;
        link.setAnchor(true);
        // The link must be set before the table is built from these facts, or the path would show
        // without its action.
        link.setProperty(AttachementOption::property,
                         QVariant::fromValue(AttachementOption{
                             AttachmentLinkId::openFile, QStringLiteral("Open file"), path->value(),
                             AttachmentOptionType::openFile}));
        path->setAttributes(link);
    }
    return attributedTable(facts, attributes.appearance, TableKeyColumn::fitsKeys);
}

QStringList FilePayload::curlArguments() const
{
    return {QStringLiteral("--upload-file"), data().path()};
}

QList<Header> FilePayload::headers() const
{
    // mimeType opens the file on each call, so the header follows its present content.
    return {Header{QStringLiteral("Content-Type"), data().mimeType()}};
}

} // namespace ulvo
