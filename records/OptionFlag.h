#pragma once

#include "base/JsonText.h"

#include <QList>
#include <QtGlobal>

namespace ulvo {

// A per-key mark on an option value or a collection row. Keys carry a list of flags, stored as
// the flags' raw integers, and a flag is present when the list holds an element with its raw
// value: the list [3] is not secure even though 3 shares secure's bit. The set operations work
// on the raw value's bits, for the callers that combine flags into one value. Raw values are
// 64-bit, as stored lists may hold any such integer, and are kept as read.
class OptionFlag
{
public:
    constexpr OptionFlag() = default;
    constexpr explicit OptionFlag(qint64 rawValue) : m_rawValue(rawValue) {}

    // The value is masked when shown and, where its owner stores encrypted, written encrypted.
    static const OptionFlag secure;
    // The value may hold template tokens, which its text field highlights.
    static const OptionFlag variable;
    // A collection row is switched on; owners that read variables take only such rows.
    static const OptionFlag enabled;
    // Editor flags of a text document: lines wrap, and an opening bracket or quote gets its
    // partner.
    static const OptionFlag wrap;
    static const OptionFlag autoPair;

    constexpr qint64 rawValue() const { return m_rawValue; }

    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool contains(OptionFlag other) const
    {
        return (m_rawValue & other.m_rawValue) == other.m_rawValue;
    }
    constexpr OptionFlag unionWith(OptionFlag other) const
    {
        return OptionFlag(m_rawValue | other.m_rawValue);
    }
    constexpr OptionFlag intersection(OptionFlag other) const
    {
        return OptionFlag(m_rawValue & other.m_rawValue);
    }
    constexpr OptionFlag symmetricDifference(OptionFlag other) const
    {
        return OptionFlag(m_rawValue ^ other.m_rawValue);
    }
    constexpr bool isSubset(OptionFlag of) const { return of.contains(*this); }
    constexpr bool isSuperset(OptionFlag of) const { return contains(of); }
    constexpr bool isDisjoint(OptionFlag with) const { return intersection(with).isEmpty(); }
    constexpr void insert(OptionFlag other) { m_rawValue |= other.m_rawValue; }
    constexpr void remove(OptionFlag other) { m_rawValue &= ~other.m_rawValue; }

    constexpr bool operator==(const OptionFlag &) const = default;

    // Whether `flags` holds an element equal to `flag`.
    static bool has(const QList<OptionFlag> &flags, OptionFlag flag)
    {
        return flags.contains(flag);
    }

    // A stored list of flags: a JSON array of their raw integers, in order.
    static OrderedJson listToJson(const QList<OptionFlag> &flags);
    static CodingResult<QList<OptionFlag>> listFromJson(const OrderedJson &json,
                                                        const QStringList &codingPath);

private:
    qint64 m_rawValue = 0;
};

inline constexpr OptionFlag OptionFlag::secure{1};
inline constexpr OptionFlag OptionFlag::variable{2};
inline constexpr OptionFlag OptionFlag::enabled{3};
inline constexpr OptionFlag OptionFlag::wrap{4};
inline constexpr OptionFlag OptionFlag::autoPair{5};

} // namespace ulvo
