/*
 * Keeps posted messages in one list that only grows until clear(), and answers readers by
 * comparing port addresses. post() stamps the sending port on a message, and the lookups by port
 * match on that stamp. The mutex covers the list alone; the project's links are read outside it.
 */
#include "graph/MessageBus.h"

#include "graph/Link.h"
#include "graph/Project.h"

#include <QHash>

namespace ulvo {

void MessageBus::post(Message message, const std::shared_ptr<Port> &from)
{
    message.source = from;
    if (!message.originalSource)
        message.originalSource = from;
    std::lock_guard lock(m_mutex);
    m_messages.append(std::move(message));
}

QList<Message> MessageBus::messages(const Port &port, const Project &project) const
{
    QList<const Port *> sources;
    for (const auto &link : project.links()) {
        if (link->to().get() == &port)
            sources.append(link->from().get());
    }
    if (sources.isEmpty())
        return {};

    // One pass over the bus, however many messages it holds: bucket by source, then emit the
    // buckets in link order (a source linked twice contributes twice).
    QHash<const Port *, QList<Message>> bySource;
    // Only wanted sources get a bucket, so messages from other ports fall through the find below.
    // With links from A then B and posts B1, A1, B2, the result is A1, B1, B2.
    for (const Port *source : sources)
        bySource.insert(source, {});
    {
        std::lock_guard lock(m_mutex);
        for (const Message &message : m_messages) {
            const auto bucket = bySource.find(message.source.get());
            if (bucket != bySource.end())
                bucket->append(message);
        }
    }
    QList<Message> result;
    for (const Port *source : sources)
        result += bySource.value(source);
    return result;
}

QList<Message> MessageBus::messages() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released, so later posts do not alter it.
    return m_messages;
}

std::optional<Message> MessageBus::firstMessage(const Port &source) const
{
    std::lock_guard lock(m_mutex);
    for (const Message &message : m_messages) {
        if (message.source.get() == &source)
            return message;
    }
    return std::nullopt;
}

void MessageBus::clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

} // namespace ulvo
