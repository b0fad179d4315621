#pragma once

#include "platform/posix/UniqueFd.h"

#include <QString>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace ulvo {

// A response body file being written: its path and the stream libcurl writes into.
struct ResponseBodyFile
{
    // The stream's buffer. libcurl hands the body over in pieces of 16 KiB at most, which the
    // stream's own buffer of one page would write out in two calls each; here four pieces go
    // to disk in one.
    static constexpr std::size_t bufferSize = 64 * 1024;

    struct Closer
    {
        void operator()(FILE *file) const { std::fclose(file); }
    };

    QString path;
    // Declared before the stream, so it outlives the stream however the file is closed.
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<FILE, Closer> file;
};

// The project's temporary folder as the calling thread's transfers write their bodies into it.
// The folder is looked up, created and opened once per project and thread (a run's transfers all
// run on its runner's thread), and each body file is then created in it by one call, relative to
// the open folder. The folder may go at any time (a run empties it when it starts, the user may
// clear every temporary file): when no file can be created in the folder as it was opened, it
// is looked up and opened again.
//
//     ResponseBodyFile body = ResponseBodyFolder::forThisThread().create(project.id());
//
// Body files are new (O_EXCL, never through a link) and private (0600), named by a new UUID.
// Failures are thrown as a QvCurlError with CURLE_WRITE_ERROR, naming the file and the reason.
class ResponseBodyFolder
{
public:
    static ResponseBodyFolder &forThisThread();

    ResponseBodyFile create(const QString &projectId);

private:
    ResponseBodyFolder() = default;
    // 0 or the errno of the failure.
    int open(const QString &projectId);

    QString m_projectId;
    QString m_path;
    posix::UniqueFd m_folder;
};

} // namespace ulvo
