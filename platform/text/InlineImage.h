#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace ulvo {

// An image shown inside text (a response body in the output, an image attachment): one larger
// than maxSide points either way is shown scaled to fit maxSide × maxSide, keeping its shape
// (but never less than a point across); a smaller one keeps its own size and is never enlarged.
// An image pixel counts as a point.
//
// read() decodes the file at the size it is shown on the screen, so no more pixels are held
// than are drawn. A file's header may claim any size: one claiming more than maxClaimedPixels is
// not decoded at all, since a small compressed file can unpack to gigabytes and keep a decoder
// busy for minutes even when it only writes a thumbnail. Any thread.
class InlineImage
{
public:
    static constexpr int maxSide = 300;
    // 16384 × 16384: a large photograph or scan still shows.
    static constexpr qint64 maxClaimedPixels = qint64(16384) * 16384;

    // `size` scaled by the smaller of the two ratios to `maximum`, each side rounded down but at
    // least 1.
    [[nodiscard]] static QSize scaledToFit(QSize size, QSize maximum);
    // The size in points an image of `natural` pixels is shown at; empty for an empty size.
    [[nodiscard]] static QSize shownSize(QSize natural);
    // The pixel size to decode an image of `natural` pixels at for a screen of
    // `devicePixelRatio`: its shown size times the ratio, or its own size when that holds no
    // more pixels either way. Empty when the size is empty or claims more than maxClaimedPixels.
    [[nodiscard]] static QSize decodedSize(QSize natural, qreal devicePixelRatio);

    // The image of the file at `path` decoded at decodedSize(), its device pixel ratio set so
    // that it draws at shownSize() in points. Null when the file is no readable image or claims
    // too many pixels.
    [[nodiscard]] static QImage read(const QString &path, qreal devicePixelRatio);
};

} // namespace ulvo
