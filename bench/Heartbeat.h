#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace ulvo {

// A timer that fires every 10 ms and keeps the longest lateness it saw.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 elapsed = m_clock.restart();
            m_longest = std::max(m_longest, elapsed - 10);
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        // A stall still running when the measured steps end counts too.
        m_longest = std::max(m_longest, m_clock.elapsed() - 10);
        return std::max<qint64>(m_longest, 0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace ulvo
