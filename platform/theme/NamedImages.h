#pragma once

#include <QImage>
#include <QString>

namespace ulvo {

// Images bundled with the application, found by name under the resource folder ":/images"
// ("<name>.png", ".svg" or ".xpm"). Nothing is ever fetched: a name that is not bundled gives a
// null image and the caller shows something else. QImage, not QPixmap, so lookups work off the
// main thread.
class NamedImages
{
public:
    static QImage image(const QString &name);
};

} // namespace ulvo
