#pragma once

#include "base/Result.h"
#include "records/Payload.h"

#include <QString>

namespace ulvo {

// Whether a preview may fetch images and style sheets from the web. Scripts, frames, fonts and
// connections stay blocked either way.
enum class RemoteContent { blocked, allowed };

// Why a previewable cannot be shown; the overlay shows the message in place of the page.
struct PreviewPageError
{
    QString message;
};

// Bodies larger than this are not previewed: laying out megabytes of markup would stall the
// window, and no one reads such a page rendered.
inline constexpr qint64 kMaxPreviewBytes = 5 * 1000 * 1000;

// The Content-Security-Policy a preview is served with (as its response's header, so it holds
// before the engine reads a byte of the page): nothing is fetched but data: images and inline
// styles, or with remote content allowed also http(s) images and style sheets. Neither policy
// lets a script, frame, form or connection through, and a page's own policy can only narrow it.
QString previewContentSecurityPolicy(RemoteContent remote);

// The markup a preview shows for the file of `previewable`, as it stands: its kind is sniffed
// from its first bytes; images are shown as a data: image, anything unrecognised is read as
// markup in the previewable's encoding (UTF-8 when it names none). Errors for an unreadable file,
// a file over kMaxPreviewBytes and kinds a page cannot show. Reads at most kMaxPreviewBytes + 1
// bytes.
Result<QString, PreviewPageError> previewPage(const Previewable &previewable);

} // namespace ulvo
