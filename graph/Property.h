#pragma once

#include "graph/PropertyJson.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ulvo {

class Project;
class PropertyProtocol;

// The key of a property: a dotted text whose first part is a lower-case scope ("node.label").
struct PropertyKey
{
    QString stringValue;

    bool operator==(const PropertyKey &other) const = default;
};

inline size_t qHash(const PropertyKey &key, size_t seed = 0)
{
    return qHash(key.stringValue, seed);
}

// Told after every write of a property's value, on the thread that wrote it. Views that touch
// widgets re-post to the main thread. An observer removes itself before it is destroyed: once
// removeObserver() has returned it is not called again, on any thread.
class PropertyChangeObserver
{
public:
    virtual ~PropertyChangeObserver() = default;
    virtual void propertyDidChange(PropertyProtocol &property) = 0;
};

// A property of any value type, as nodes, the file code and the inspector handle it.
//
// Values are written on the main thread and read by the runner's thread during a run, so every
// property guards its value and hands out copies.
class PropertyProtocol
{
public:
    explicit PropertyProtocol(PropertyKey key) : m_key(std::move(key)) {}
    virtual ~PropertyProtocol() = default;

    const PropertyKey &propertyKey() const { return m_key; }
    // The key's text; set at creation and never changed.
    const QString &key() const { return m_key.stringValue; }
    // The stored text of the current value; none when the value cannot be encoded.
    virtual std::optional<QString> encodedValue() const = 0;
    // Decodes `text` and, when it decodes, sets the value (which notifies the observers) and
    // says true. A text that does not decode leaves the value as it was and says false.
    virtual bool setEncodedValue(const QString &text) = 0;
    // Called just before the file writer takes the property's text; kinds with secure values
    // decide here from the project's options whether those are written encrypted.
    virtual void prepareForSave(Project &project);

    // A stored text that did not decode, kept by whoever restored the property from it, so that
    // writing the property again can give back what was stored instead of the value that stands
    // in for it; the writer decides whether that value has been changed since. Any thread.
    void keepUnreadableText(const QString &text);
    std::optional<QString> unreadableText() const;

    void addObserver(PropertyChangeObserver *observer);
    // Takes `observer` off the list. When another thread is calling it at that moment, waits
    // until that call has returned (so an observer's call must never wait for the thread that
    // removes it: re-post, don't block); an observer may remove itself or others from within its
    // own call.
    void removeObserver(PropertyChangeObserver *observer);

protected:
    // Calls every observer, in the order they were added, outside of any lock; an observer
    // removed meanwhile (by an earlier observer or another thread) is skipped.
    void notifyObservers();

private:
    struct Call
    {
        PropertyChangeObserver *observer;
        std::thread::id thread;
    };

    void endCall(const Call &call);

    const PropertyKey m_key;
    mutable std::mutex m_unreadableMutex;
    std::optional<QString> m_unreadableText;
    mutable std::mutex m_observersMutex;
    std::condition_variable m_callEnded;
    // Plain vectors: the copy a notification iterates shares nothing with the list that another
    // thread edits.
    std::vector<PropertyChangeObserver *> m_observers;
    // The observer calls in progress, so that removal can wait for those on other threads.
    std::vector<Call> m_calls;
};

// Turns a value into its stored text and back.
template <typename T> class PropertyCoder
{
public:
    virtual ~PropertyCoder() = default;
    virtual std::optional<QString> encode(const T &value) const = 0;
    virtual std::optional<T> decode(const QString &text) const = 0;
};

// The coder every property uses: compact JSON text (no indentation, no line breaks) in UTF-8.
// A value type takes part through nlohmann's to_json/from_json (see PropertyJson.h).
template <typename T> class JsonPropertyEncoder : public PropertyCoder<T>
{
public:
    static std::shared_ptr<const PropertyCoder<T>> shared()
    {
        static const auto coder = std::make_shared<const JsonPropertyEncoder<T>>();
        return coder;
    }

    std::optional<QString> encode(const T &value) const override
    {
        return propertyjson::encode<T>(value);
    }
    std::optional<T> decode(const QString &text) const override
    {
        return propertyjson::decode<T>(text);
    }
};

// A typed property: a key, a coder and a value that notifies its observers after every write
// (also when the new value equals the old one). Creating a property notifies nobody.
template <typename T> class Property : public PropertyProtocol
{
public:
    Property(PropertyKey key, T value,
             std::shared_ptr<const PropertyCoder<T>> coder = JsonPropertyEncoder<T>::shared())
        : PropertyProtocol(std::move(key)), m_coder(std::move(coder)), m_value(std::move(value))
    {}

    T value() const
    {
        std::lock_guard lock(m_valueMutex);
        return m_value;
    }

    void setValue(T value)
    {
        assignValue(std::move(value));
        notifyObservers();
    }

    std::optional<QString> encodedValue() const override { return m_coder->encode(value()); }

    bool setEncodedValue(const QString &text) override
    {
        std::optional<T> decoded = m_coder->decode(text);
        if (!decoded)
            return false;
        setValue(std::move(*decoded));
        return true;
    }

protected:
    // Replaces the value without telling the observers: for subclasses that must decide and
    // write under a lock of their own, and notify once that lock is released.
    void assignValue(T value)
    {
        std::lock_guard lock(m_valueMutex);
        m_value = std::move(value);
    }

private:
    const std::shared_ptr<const PropertyCoder<T>> m_coder;
    mutable std::mutex m_valueMutex;
    T m_value;
};

} // namespace ulvo
