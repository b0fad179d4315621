#pragma once

// The eliding label lives with the editors, whose toolbars use it too.
#include "editor/ui/TruncatingLabel.h"

#include <QFont>
#include <QLabel>
#include <QString>

class QPushButton;

namespace ulvo {

// A read-only text in `font` on a clear background: the titles of panel rows and other labels.
// With `selectable` the user may select and copy the text; without, it takes no mouse or
// keyboard interaction at all.
QLabel *makeLabel(const QString &text, const QFont &font, bool selectable);

// A borderless button drawn as a link ("Manage Cookies"): link-coloured text, a pointing hand.
QPushButton *makeLinkButton(const QString &title);

} // namespace ulvo
