/*
 * Turns a payload's file into the markup a preview shows, and supplies the content policy that
 * goes with it. The file is bounded in size first, then sniffed: a recognised image is wrapped in
 * a small page, another recognised type is refused, and the rest is decoded as text.
 */
#include "output/viewer/PreviewPage.h"

#include "records/ByteCount.h"
#include "records/MimeSniffer.h"

#include <QCoreApplication>
#include <QFile>

namespace ulvo {

namespace {

// Free functions have no class to take a translation context from, so the context is named here.
QString tr(const char *text)
{
    return QCoreApplication::translate("PreviewPage", text);
}

} // namespace

QString previewContentSecurityPolicy(RemoteContent remote)
{
    // default-src covers scripts, frames, objects, fonts, media and connections; base-uri and
    // form-action do not fall back to it, so they are closed on their own.
    if (remote == RemoteContent::allowed)
        return QStringLiteral("default-src 'none'; img-src data: http: https:; "
                              "style-src 'unsafe-inline' http: https:; base-uri 'none'; "
                              "form-action 'none'");
    // The image page built by previewPage() depends on both openings: its picture is a data:
    // address and its layout sits in style attributes.
    return QStringLiteral("default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
                          "base-uri 'none'; form-action 'none'");
}

Result<QString, PreviewPageError> previewPage(const Previewable &previewable)
{
    QFile file(previewable.url.toLocalFile());
    if (!previewable.url.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return PreviewPageError{tr("The content to preview cannot be read.")};
    const auto tooLarge = [](qint64 bytes) {
        return PreviewPageError{
            tr("This body is too large to preview (%1; previews show up to %2).")
                .arg(formatByteCount(bytes, ByteCountUnits::kilobytesAndMegabytes),
                     formatByteCount(kMaxPreviewBytes, ByteCountUnits::kilobytesAndMegabytes))};
    };
    if (file.size() > kMaxPreviewBytes)
        return tooLarge(file.size());
    // The file may have grown since its size was read.
    const QByteArray bytes = file.read(kMaxPreviewBytes + 1);
    if (bytes.size() > kMaxPreviewBytes)
        return tooLarge(bytes.size());
    // A failed read still returns the bytes it got, so without this check a cut-off body would
    // pass for the whole.
    if (file.error() != QFileDevice::NoError)
        return PreviewPageError{tr("The content to preview cannot be read.")};

    if (const auto sniffed = MimeSniffer::mimeType(bytes)) {
        if (!sniffed->mime.startsWith(QLatin1String("image/")))
            return PreviewPageError{
                tr("Content of the type %1 cannot be previewed.").arg(sniffed->mime)};
        return QStringLiteral("<!DOCTYPE html><html><body style=\"margin:0\"><img alt=\"\" "
                              "style=\"max-width:100%\" src=\"data:%1;base64,%2\"></body></html>")
            .arg(sniffed->mime, QString::fromLatin1(bytes.toBase64()));
    }
    // A body its own encoding cannot decode is tried as UTF-8, and if that gives nothing either
    // the page is empty rather than an error.
    std::optional<QString> text = previewable.encoding.decodeLossy(bytes);
    if (!text)
        text = StringEncoding::utf8.decodeLossy(bytes);
    return text.value_or(QString());
}

} // namespace ulvo
