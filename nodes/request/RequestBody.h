#pragma once

#include "base/Result.h"
#include "platform/crypto/Hash.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace ulvo {

class UlvoRequest;

// The body of a request as the transfer will send it, byte for byte (the transfer's own
// composition: a multipart body with the boundary it will use, a file as it is on disk), for the
// signers and Digest's auth-int to hash.

// Hands every byte of the body to `sink`, in order, in slices; a file body is streamed, never
// held whole. Stops early, with "Stopped by user", when `stop` turns true; fails when a file of
// the body cannot be read. A request without a body hands over nothing.
Result<void, QString> readRequestBody(const UlvoRequest &request,
                                      const std::function<void(QByteArrayView)> &sink,
                                      const std::atomic<bool> *stop);

// The digest of every byte of the body (of no bytes without one), between `prefix` and
// `suffix`. Fails as readRequestBody does.
Result<QByteArray, QString> hashRequestBody(const UlvoRequest &request, HashAlgorithm algorithm,
                                            const std::atomic<bool> *stop,
                                            QByteArrayView prefix = {}, QByteArrayView suffix = {});

// Whether the request sends a body at all (a HEAD request sends none, whatever it carries).
bool sendsBody(const UlvoRequest &request);

// The Content-Type the request is sent with (a multipart body's with its boundary), or none.
std::optional<QString> sentContentType(const UlvoRequest &request);

} // namespace ulvo
