#pragma once

#include <QByteArray>

namespace ulvo {

// Overwrites bytes that held a secret or unverified plaintext and empties the array. Unlike a
// plain fill before release, the compiler may not drop it as a dead store. A buffer shared with
// another array is left to that array: only this array's own copy is overwritten.
void wipe(QByteArray &bytes);

// Wipes `bytes` when the scope ends, however it ends, unless keep() was called.
class WipeUnlessKept
{
public:
    explicit WipeUnlessKept(QByteArray &bytes) : m_bytes(bytes) {}
    ~WipeUnlessKept()
    {
        if (!m_keep)
            wipe(m_bytes);
    }
    WipeUnlessKept(const WipeUnlessKept &) = delete;
    WipeUnlessKept &operator=(const WipeUnlessKept &) = delete;

    void keep() { m_keep = true; }

private:
    QByteArray &m_bytes;
    bool m_keep = false;
};

} // namespace ulvo
