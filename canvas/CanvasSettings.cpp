/*
 * Each getter asks the installed reader anew and turns its text into a switch or a corner; nothing
 * is cached here. The mutex guards only the reader, which setLookup replaces and value() copies.
 */
#include "canvas/CanvasSettings.h"

#include <mutex>

namespace ulvo::canvassettings {

namespace {

std::mutex g_mutex;
Lookup g_lookup;

std::optional<QByteArray> value(const QString &key)
{
    // The copy is called after the lock is released, so a reader that itself calls setLookup does
    // not deadlock.
    Lookup lookup;
    {
        std::lock_guard lock(g_mutex);
        lookup = g_lookup;
    }
    return lookup ? lookup(key) : std::nullopt;
}

// Settings are text; a switch is on only when it reads as the integer 1.
std::optional<qint64> integer(const QString &key)
{
    const std::optional<QByteArray> text = value(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

void setLookup(Lookup lookup)
{
    std::lock_guard lock(g_mutex);
    g_lookup = std::move(lookup);
}

bool snapToGrid()
{
    return integer(QStringLiteral("global.options.snapToGrid")) == 1;
}

bool drawsGrid()
{
    // Only a missing value means on: "yes" is present but no integer, so it gives off, as "0"
    // does.
    if (!value(QStringLiteral("global.options.drawsGrid")))
        return true;
    return integer(QStringLiteral("global.options.drawsGrid")) == 1;
}

std::optional<int> helperPosition()
{
    const std::optional<qint64> position = integer(QStringLiteral("global.options.helperPosition"));
    if (position && *position >= 0 && *position <= 3)
        return int(*position);
    return std::nullopt;
}

} // namespace ulvo::canvassettings
