#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ulvo {

// The method of a request; stored as its position.
enum class QvHttpMethod : int {
    Get,
    Post,
    Put,
    Patch,
    Delete,
    Copy,
    Head,
    Options,
    Link,
    Unlink,
    Purge,
    Lock,
    Unlock,
    Propfind,
    View,
    Custom,
};

inline constexpr int kQvHttpMethodCount = 16;

// How a method is shown everywhere: its name ("PATCH"), the short label of its badge ("PAT")
// and the badge colour as "#rrggbb" text (the two reds are written in upper case).
struct QvHttpMethodPresentation
{
    QString name;
    QString shortLabel;
    QString color;
};

QvHttpMethodPresentation presentation(QvHttpMethod method);
// Nothing outside 0-15.
std::optional<QvHttpMethod> qvHttpMethodFromRawValue(int raw);

} // namespace ulvo
