#pragma once

#include "platform/text/AttributedText.h"
#include "records/Header.h"
#include "records/UlvoRequest.h"

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

class Project;
class RunnerNodePropertyWrapper;

// What the transfer engine adds to the request record: the header list it hands to libcurl,
// the adoption of a sending node's client options, the status line shown while it runs, and
// which header values are secrets.

// The request's headers; when it leaves the default headers out, followed by an empty Host,
// User-Agent, Accept and Accept-Encoding (in this order) for each that the user did not set, so
// libcurl sends none of its own.
QList<Header> headerLines(const UlvoRequest &request);

// Makes the request use the node's client options (the very store, not a copy) and the
// certificate the node's record resolves to in `project`, from where the user keeps it. Without a
// resolvable certificate the request keeps the one it had. When the node remembers a certificate
// that was chosen for the project somewhere else, it is not presented: the warning to report.
[[nodiscard]] std::optional<QString> adoptClientOptions(UlvoRequest &request,
                                                        const RunnerNodePropertyWrapper &options,
                                                        const Project &project);

// What a run reports for a client certificate that is not presented because it was chosen for
// the project somewhere else.
extern const QString certificateChosenElsewhere;

// The character-format property of the status line's badge run: the method's raw value, for
// the status view that draws the run as a badge.
inline constexpr int methodBadgeProperty = QTextFormat::UserProperty + 0x300;

// The method's short label as a badge run (white on the method's colour, heavy small type,
// carrying methodBadgeProperty), a space and the URL. Any thread.
AttributedText statusLine(const UlvoRequest &request);

// Header values that are credentials or session tokens never reach a log or a command line.
bool isSecretHeader(const QString &key);
// What stands in for a secret value.
inline const QString maskedSecret = QStringLiteral("********");

// `url` with the password of its user information masked. A proxy text may come without a
// scheme, so the authority is found in the text rather than by parsing it as a URL.
QString withMaskedPassword(const QString &url);
// `text` with the password masked in every address written in it with a scheme ("https://u:p@h"):
// what a user's script logs, which may hold the addresses the script was handed whole.
QString withMaskedPasswords(const QString &text);

} // namespace ulvo
