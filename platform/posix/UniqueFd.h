#pragma once

#include <QString>

#include <utility>

namespace ulvo::posix {

// Owns one file descriptor and closes it when it goes. Move-only; `get()` lends the number for a
// call, `release()` hands ownership to someone else (a QFile that closes it, say).
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (a failed close is not reported: the number is gone either way)
    // and takes `fd`.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// A descriptor, or the errno of the call that could not make one.
struct [[nodiscard]] FdResult
{
    UniqueFd fd;
    int error = 0;

    bool ok() const { return fd.isValid(); }
    QString message() const;
};

// The system's text for an errno value.
QString errorText(int error);

// Both ends of a new pipe, close-on-exec.
struct [[nodiscard]] Pipe
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
    int error = 0;

    bool ok() const { return readEnd.isValid(); }
};
Pipe makePipe();

} // namespace ulvo::posix
