#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// The application settings the canvas follows. The settings store installs its reader at
// start-up; until then (and in tests that install none) every setting has its default.
namespace canvassettings {

using Lookup = std::function<std::optional<QByteArray>(const QString &key)>;
void setLookup(Lookup lookup);

// "global.options.snapToGrid": dragged nodes land on the 38-point grid (default off).
bool snapToGrid();
// "global.options.drawsGrid": the canvas background shows grid marks (default on).
bool drawsGrid();
// "global.options.helperPosition": the corner of the port help panel (0 top left ... 3 bottom
// right); none when the setting is missing or not one of them.
std::optional<int> helperPosition();

} // namespace canvassettings
} // namespace ulvo
