/*
 * Keeps the posted messages in order and hands out copies by source port or by the links that lead
 * to a port. One mutex guards the list, and no reference to it leaves the class.
 */
#include "core/MessageBus.h"

#include "core/Link.h"
#include "core/Project.h"

namespace ulvo {

void MessageBus::post(Message message, const std::shared_ptr<Port> &from)
{
    message.source = from;
    // Set only when still empty, so a message that is passed on keeps the port where it began.
    if (!message.originalSource)
        message.originalSource = from;
    std::lock_guard lock(m_mutex);
    m_messages.append(std::move(message));
}

QList<Message> MessageBus::messages(const Port &port, const Project &project) const
{
    const QList<std::shared_ptr<Link>> links = project.links();
    // Working on a copy means the mutex is not held while links are compared. Results follow link
    // order, then posting order.
    const QList<Message> posted = messages();
    QList<Message> result;
    for (const auto &link : links) {
        if (link->to().get() != &port)
            continue;
        for (const Message &message : posted) {
            if (message.source == link->from())
                result.append(message);
        }
    }
    return result;
}

QList<Message> MessageBus::messages() const
{
    std::lock_guard lock(m_mutex);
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
