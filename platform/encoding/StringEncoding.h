#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace ulvo {

// A text encoding, identified by the number under which stored documents record it. The numbers
// are the ones project files have always carried (UTF-8 is 4, ISO Latin 1 is 5, UTF-16 big
// endian is 0x90000100), so they are 64-bit values; a number we have no entry for is kept as it
// is, so reading and writing a document never changes it, but it converts nothing.
//
// Names are IANA character-set names; lookups accept every alias ICU knows ("latin1", "utf8").
// Conversions and detection run on ICU. Values are plain and every function is safe on any
// thread.
class StringEncoding
{
public:
    constexpr StringEncoding() = default;
    constexpr explicit StringEncoding(quint64 rawValue) : m_rawValue(rawValue) {}

    static const StringEncoding ascii;
    static const StringEncoding utf8;
    static const StringEncoding isoLatin1;
    // UTF-16 with a byte order mark.
    static const StringEncoding unicode;
    static const StringEncoding windowsCP1252;
    static const StringEncoding macOSRoman;
    static const StringEncoding utf16BigEndian;
    static const StringEncoding utf16LittleEndian;
    static const StringEncoding utf32;
    static const StringEncoding utf32BigEndian;
    static const StringEncoding utf32LittleEndian;
    // What a name no table knows stands for: it decodes and encodes nothing.
    static const StringEncoding invalid;

    constexpr quint64 rawValue() const { return m_rawValue; }

    // Whether the number is one of the table's encodings.
    bool isKnown() const;
    // UTF-8, UTF-16 and UTF-32 in every byte order.
    bool isUnicode() const;
    // The preferred IANA name in lower case ("utf-8", "iso-8859-1", "utf-16", "macintosh");
    // nothing for numbers without an entry.
    std::optional<QString> ianaName() const;
    // The name a menu shows ("Unicode (UTF-8)"); the number in hexadecimal for unknown ones.
    QString displayName() const;

    // The encoding an IANA name (or an alias of one) stands for; `invalid` for names without an
    // entry, the empty name included.
    static StringEncoding fromIanaName(const QString &name);
    // Every encoding of the table, in table order.
    static QList<StringEncoding> knownEncodings();

    // The text in this encoding. With `allowLossy` characters the encoding cannot hold become
    // "?"; without it such text gives nothing. Nothing for unknown encodings.
    std::optional<QByteArray> encode(const QString &text, bool allowLossy) const;
    // The bytes read in this encoding; nothing when they are not valid in it (no replacement
    // characters are ever invented) or the encoding is unknown. A leading byte order mark is
    // not part of the text.
    std::optional<QString> decode(const QByteArray &bytes) const;
    // The bytes read in this encoding, each sequence not valid in it read as U+FFFD (the
    // replacement character), for showing text that must not vanish. Nothing only for unknown
    // encodings.
    std::optional<QString> decodeLossy(const QByteArray &bytes) const;

    // The encoding in which `bytes` read as text without loss, or nothing when none does:
    // a byte order mark first, then plain ASCII, then UTF-8, then the candidates of ICU's
    // detector in order of confidence. With `isPrefix` the bytes are the start of a longer text,
    // so a character cut off at their end does not count against an encoding.
    static std::optional<StringEncoding> detect(const QByteArray &bytes, bool isPrefix = false);

    constexpr bool operator==(const StringEncoding &) const = default;

private:
    quint64 m_rawValue = 0;
};

inline constexpr StringEncoding StringEncoding::ascii{1};
inline constexpr StringEncoding StringEncoding::utf8{4};
inline constexpr StringEncoding StringEncoding::isoLatin1{5};
inline constexpr StringEncoding StringEncoding::unicode{10};
inline constexpr StringEncoding StringEncoding::windowsCP1252{12};
inline constexpr StringEncoding StringEncoding::macOSRoman{30};
inline constexpr StringEncoding StringEncoding::utf16BigEndian{0x90000100};
inline constexpr StringEncoding StringEncoding::utf16LittleEndian{0x94000100};
inline constexpr StringEncoding StringEncoding::utf32{0x8c000100};
inline constexpr StringEncoding StringEncoding::utf32BigEndian{0x98000100};
inline constexpr StringEncoding StringEncoding::utf32LittleEndian{0x9c000100};
inline constexpr StringEncoding StringEncoding::invalid{0xFFFFFFFF};

} // namespace ulvo
