#include "transfer/ResponseBodyFolder.h"

#include "base/AppSupport.h"
#include "graph/QvCurlError.h"
#include "platform/posix/PrivateFile.h"

#include <QUuid>

#include <curl/curl.h>

#include <cerrno>

namespace ulvo {

ResponseBodyFolder &ResponseBodyFolder::forThisThread()
{
    thread_local ResponseBodyFolder folder;
    return folder;
}

int ResponseBodyFolder::open(const QString &projectId)
{
    m_folder.reset();
    m_projectId.clear();
    const std::optional<QString> path = AppSupport::projectTemporaryDirectory(projectId);
    if (!path)
        throw QvCurlError(CURLE_WRITE_ERROR,
                          QStringLiteral("The project has no temporary folder for the response."));
    m_path = *path;
    if (const int error = posix::createPrivateFolder(m_path))
        return error;
    posix::FdResult opened = posix::openFolder(m_path);
    if (!opened.ok())
        return opened.error;
    m_folder = std::move(opened.fd);
    m_projectId = projectId;
    return 0;
}

ResponseBodyFile ResponseBodyFolder::create(const QString &projectId)
{
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dat");
    const QByteArray nativeName = name.toLatin1();
    int error = projectId == m_projectId && m_folder.isValid() ? 0 : open(projectId);
    posix::FdResult created;
    if (!error) {
        created = posix::createFileAt(m_folder.get(), nativeName, 0600);
        // The folder went after it was opened: no file can be made in it any more.
        if (created.error == ENOENT) {
            error = open(projectId);
            if (!error)
                created = posix::createFileAt(m_folder.get(), nativeName, 0600);
        }
        if (!error)
            error = created.error;
    }
    const QString path = m_path + QLatin1Char('/') + name;
    FILE *file = error ? nullptr : ::fdopen(created.fd.get(), "wb");
    if (!file) {
        if (!error)
            error = errno;
        // The next transfer looks the folder up again.
        m_folder.reset();
        throw QvCurlError(CURLE_WRITE_ERROR,
                          QStringLiteral("The response body file %1 cannot be created (%2).")
                              .arg(path, posix::errorText(error)));
    }
    // The stream closes the descriptor from now on.
    (void)created.fd.release();
    ResponseBodyFile body{path,
                          std::make_unique_for_overwrite<char[]>(ResponseBodyFile::bufferSize),
                          std::unique_ptr<FILE, ResponseBodyFile::Closer>(file)};
    // Before the first write, as setvbuf requires; without it the stream keeps its own buffer.
    std::setvbuf(file, body.buffer.get(), _IOFBF, ResponseBodyFile::bufferSize);
    return body;
}

} // namespace ulvo
