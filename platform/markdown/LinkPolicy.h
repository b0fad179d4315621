#pragma once

#include <QString>

#include <optional>

namespace ulvo {

// The one policy for following links in rendered markdown: documentation links stay inside the
// application, web and mail links open in the user's programs, example links open a bundled
// example project, and everything else (file:, javascript:, custom schemes, relative paths)
// does nothing, since a document's text must never choose what runs on the user's machine.
enum class LinkAction { showDocumentation, openExample, openExternally, ignore };

// Where the text holding the link came from. Example links open documents, so only the
// application's own pages may use them; a response body or any other outside text may not.
enum class LinkSource { bundledPage, outside };

LinkAction linkAction(const QString &target, LinkSource source);

// The example named by a `ulvo://example/?id=<name>` link: the value of its first "id" query
// item, when that is 1 to 64 of A-Z, a-z, 0-9, "_" and "-" (so it can never name a path).
std::optional<QString> exampleLinkId(const QString &target);

} // namespace ulvo
