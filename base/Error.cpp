/*
 * Serves localizedDescription() through what(), keeping the bytes in the object so the pointer
 * outlives the call.
 */
#include "base/Error.h"

namespace ulvo {

const char *Error::what() const noexcept
{
    try {
        m_what = localizedDescription().toUtf8();
    } catch (...) {
        return "ulvo::Error";
    }
    return m_what.constData();
}

} // namespace ulvo
