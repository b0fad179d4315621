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
    return QSize(int(std::floor(ratio * size.width())), int(std::floor(ratio * size.height())));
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
    if (onScreen.width() >= natural.width() || onScreen.height() >= natural.height())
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
    image.setDevicePixelRatio(qreal(image.width()) / shownSize(natural).width());
    return image;
}

} // namespace ulvo
