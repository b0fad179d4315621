#pragma once

#include <QString>

class QWidget;

namespace ulvo::test {

// Renders a widget (shown or not) into <build>/screens/<name>.png, so people can look at what a
// widget test saw. Returns the path written, or an empty string when the image could not be
// saved. Screens are for eyes, never compared pixel by pixel.
QString grabToScreens(QWidget *widget, const QString &name);

} // namespace ulvo::test
