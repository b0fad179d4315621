/*
 * Keeps the one installed display behind a mutex; callers get a shared pointer, so a later install
 * cannot destroy a display in use.
 */
#include "canvas/RequestNodeDisplay.h"

#include <mutex>

namespace ulvo {

namespace {

std::mutex g_mutex;
std::shared_ptr<const RequestNodeDisplay> g_display;

} // namespace

void RequestNodeDisplay::install(std::shared_ptr<const RequestNodeDisplay> display)
{
    std::lock_guard lock(g_mutex);
    g_display = std::move(display);
}

std::shared_ptr<const RequestNodeDisplay> RequestNodeDisplay::installed()
{
    std::lock_guard lock(g_mutex);
    return g_display;
}

} // namespace ulvo
