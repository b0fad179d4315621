#include "platform/text/InlineImage.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace ulvo {

QSize InlineImage::scaledToFit(QSize size, QSize maximum)
{
    if (size.isEmpty())
        return {};
    const double ratio =
        std::min(double(maximum.width()) / size.width(), double(maximum.height()) / size.height());
    // A sliver of an image keeps a point across, or it would not show and its density would be
    // a division by nothing.
    return QSize(std::max(1, int(std::floor(ratio * size.width()))),
                 std::max(1, int(std::floor(ratio * size.height()))));
}

QSize InlineImage::shownSize(QSize natural)
{
    if (natural.isEmpty())
        return {};
    if (natural.width() > maxSide || natural.height() > maxSide)
        return scaledToFit(natural, QSize(maxSide, maxSide));
    return natural;
}

QSize InlineImage::decodedSize(QSize natural, qreal devicePixelRatio)
{
    if (natural.isEmpty() || qint64(natural.width()) * natural.height() > maxClaimedPixels)
        return {};
    const QSize shown = shownSize(natural);
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
    const QSize onScreen(std::max(1, int(std::lround(shown.width() * ratio))),
                         std::max(1, int(std::lround(shown.height() * ratio))));
    if (onScreen.width() >= natural.width() && onScreen.height() >= natural.height())
        return natural;
    return onScreen;
}

QImage InlineImage::read(const QString &path, qreal devicePixelRatio)
{
    QImageReader reader(path);
    QSize natural = reader.size();
    QImage image;
    if (natural.isValid()) {
        const QSize target = decodedSize(natural, devicePixelRatio);
        if (target.isEmpty())
            return {};
        if (target != natural)
            reader.setScaledSize(target);
        image = reader.read();
    } else {
        // A format that tells its size only by decoding: decoded whole, which the reader's own
        // allocation limit bounds, then scaled down.
        image = reader.read();
        natural = image.size();
        const QSize target = decodedSize(natural, devicePixelRatio);
        if (target.isEmpty())
            return {};
        if (target != natural)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        return {};
    // The density is read off the longer side, which the fit sets exactly. A side raised to its
    // one-point minimum may hold fewer pixels than that density gives a point: it is stretched
    // to them, so the image still draws at its shown size.
    const QSize shown = shownSize(natural);
    const qreal density = shown.width() >= shown.height() ? qreal(image.width()) / shown.width()
                                                          : qreal(image.height()) / shown.height();
    const QSize full(std::max(image.width(), int(std::lround(shown.width() * density))),
                     std::max(image.height(), int(std::lround(shown.height() * density))));
    if (full != image.size())
        image = image.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(density);
    return image;
}

} // namespace ulvo
