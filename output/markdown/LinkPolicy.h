#pragma once

#include <QString>

namespace ulvo {

// The one policy for following links in rendered markdown: documentation links stay inside the
// application, web and mail links open in the user's programs, and everything else (file:,
// javascript:, custom schemes, relative paths) does nothing, since a document's text must never
// choose what runs on the user's machine.
enum class LinkAction { showDocumentation, openExternally, ignore };

LinkAction linkAction(const QString &target);

} // namespace ulvo
