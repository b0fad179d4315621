#include "platform/theme/NamedImages.h"

#include <QFile>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; a static library's resources are only
// linked in when something registers them.
static void initImageResources()
{
    Q_INIT_RESOURCE(images);
}

namespace ulvo {

QImage NamedImages::image(const QString &name)
{
    // A name is a single resource name; anything that could step into another folder or out of
    // the resources is not one.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.startsWith(QLatin1Char('.')))
        return {};
    static std::once_flag registered;
    std::call_once(registered, initImageResources);
    static const char *const suffixes[] = {".png", ".svg", ".xpm"};
    for (const char *suffix : suffixes) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path)) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace ulvo
