#pragma once

#include "base/Result.h"
#include "documents/ProjectIOError.h"
#include "documents/UlvoProjectContainer.h"
#include "graph/Project.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// The project document file: a 100-byte header, then the container's pretty-printed JSON or,
// when the header says so, its encryption under the project's secret (DocumentCipher: salt,
// AES-256-GCM ciphertext, tag).
//
//     <project id>|<build number>|<true|false>|%%%%...%   (UTF-8, padded with "%" to 100 bytes)
//
// Readers also accept files written before the header existed (the whole file is the container)
// and the older container forms UlvoProjectContainer::fromJson reads.
//
// Every operation is stateless and touches no widget or main-thread state, so documents can be
// read and written off the main thread; the only waits are the keychain and the key derivation
// (one per encrypted body, plus one per secure value sealed or opened).
class UlvoDocumentFormat
{
public:
    UlvoDocumentFormat() = delete;

    static constexpr qsizetype kHeaderLength = 100;

    struct Header
    {
        QString projectId;
        // 0 when the header's number is not a decimal integer.
        qint64 buildNumber = 0;
        // False only when the header says exactly "false".
        bool encrypted = true;
    };

    // The header of a file of more than 100 bytes whose first 100 bytes are UTF-8 text of exactly
    // four "|"-separated parts; none otherwise (the file is then a header-less container).
    static std::optional<Header> parseHeader(const QByteArray &file);

    // The container of `project` as it is saved now: version 2, this build's number, the
    // project's id, `encrypt`, and the project's file entry (makeFileEntry). Fails as
    // makeFileEntry does, and with InvalidProperty when an unencrypted file would hold a secure
    // value in the clear from a node this version cannot open.
    static Result<UlvoProjectContainer, DocumentError> makeContainer(Project &project,
                                                                     bool encrypt);

    // The file's bytes. An encrypted container is sealed with `secret` (the key the user typed)
    // or else the keychain's secret of its project; without one, or when the cipher fails, it
    // fails with CouldNotEncrypt. A project id that is not a UUID fails with InvalidProject, and
    // so does a header that would not fit its 100 bytes; a secure value that cannot be sealed
    // fails with the encoder's error naming it.
    static Result<QByteArray, DocumentError> encodeProject(const UlvoProjectContainer &container,
                                                           const std::optional<QString> &secret);

    // The container in a file's bytes. An encrypted body opens with `secret` or else the
    // keychain's secret of the header's project: with neither it fails with
    // CouldNotDecryptSecretNotFoundOrIncorrect (the caller may ask the user for the key), and
    // when the secret does not open it (a wrong key, altered bytes) with CouldNotDecrypt. A
    // project id that is not a UUID, or a header naming another project than its container,
    // fails with InvalidProject; what is not JSON or not a container fails with the decoder's
    // error. Nothing is half-read: the result is a complete container or an error.
    static Result<UlvoProjectContainer, DocumentError>
    decodeContainer(const QByteArray &file, const std::optional<QString> &secret);
};

} // namespace ulvo
