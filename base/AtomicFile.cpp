#include "base/AtomicFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ulvo {

Result<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          unsigned mode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not create %1: %2").arg(path, file.errorString());
    // QSaveFile's temporary file starts with the permissions the umask allows; restrict it before
    // it holds anything.
    if (::fchmod(file.handle(), mode_t(mode)) != 0) {
        file.cancelWriting();
        return QStringLiteral("Could not restrict the permissions of %1: %2")
            .arg(path, QString::fromLocal8Bit(strerror(errno)));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace ulvo
