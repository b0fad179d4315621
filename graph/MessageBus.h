#pragma once

#include "graph/Message.h"

#include <QList>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

class Port;
class Project;

// The project's list of posted messages, in posting order. Nodes post and read on the runner's
// thread while the output viewer reads on the main thread, so the bus guards its list and every
// reader gets a copy.
class MessageBus
{
public:
    // Sets the message's source to `from` (and its original source too when it has none) and
    // appends it.
    void post(Message message, const std::shared_ptr<Port> &from);
    // The messages reaching the input `port`: for each of the project's links into it, in link
    // order, the messages posted on that link's source port, in posting order.
    QList<Message> messages(const Port &port, const Project &project) const;
    // A copy of every message, in posting order.
    QList<Message> messages() const;
    // The first message posted from `source`, if any.
    std::optional<Message> firstMessage(const Port &source) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
};

} // namespace ulvo
