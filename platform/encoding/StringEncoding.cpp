#include "platform/encoding/StringEncoding.h"

#include <QHash>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace ulvo {

namespace {

template <auto CloseFunction> struct IcuDeleter
{
    template <typename T> void operator()(T *handle) const noexcept { CloseFunction(handle); }
};
using Converter = std::unique_ptr<UConverter, IcuDeleter<&ucnv_close>>;
using Detector = std::unique_ptr<UCharsetDetector, IcuDeleter<&ucsdet_close>>;

struct Entry
{
    quint64 rawValue;
    const char *icuName;
    const char *ianaName;
    const char *displayName;
};

// Numbers below 0x80000000 are the historic native numbers; the others are 0x80000000 plus the
// number of the wider encoding family, as stored project files carry them.
constexpr std::array kEntries{
    Entry{1, "US-ASCII", "us-ascii", "Western (ASCII)"},
    Entry{3, "EUC-JP", "euc-jp", "Japanese (EUC)"},
    Entry{4, "UTF-8", "utf-8", "Unicode (UTF-8)"},
    Entry{5, "ISO-8859-1", "iso-8859-1", "Western (ISO Latin 1)"},
    Entry{8, "Shift_JIS", "shift_jis", "Japanese (Shift JIS)"},
    Entry{9, "ISO-8859-2", "iso-8859-2", "Central European (ISO Latin 2)"},
    Entry{10, "UTF-16", "utf-16", "Unicode (UTF-16)"},
    Entry{11, "windows-1251", "windows-1251", "Cyrillic (Windows)"},
    Entry{12, "windows-1252", "windows-1252", "Western (Windows Latin 1)"},
    Entry{13, "windows-1253", "windows-1253", "Greek (Windows)"},
    Entry{14, "windows-1254", "windows-1254", "Turkish (Windows Latin 5)"},
    Entry{15, "windows-1250", "windows-1250", "Central European (Windows Latin 2)"},
    Entry{21, "ISO-2022-JP", "iso-2022-jp", "Japanese (ISO 2022-JP)"},
    Entry{30, "macintosh", "macintosh", "Western (Mac OS Roman)"},
    Entry{0x90000100, "UTF-16BE", "utf-16be", "Unicode (UTF-16 Big-Endian)"},
    Entry{0x94000100, "UTF-16LE", "utf-16le", "Unicode (UTF-16 Little-Endian)"},
    Entry{0x8c000100, "UTF-32", "utf-32", "Unicode (UTF-32)"},
    Entry{0x98000100, "UTF-32BE", "utf-32be", "Unicode (UTF-32 Big-Endian)"},
    Entry{0x9c000100, "UTF-32LE", "utf-32le", "Unicode (UTF-32 Little-Endian)"},
    Entry{0x84000100, "UTF-7", "utf-7", "Unicode (UTF-7)"},
    Entry{0x80000203, "ISO-8859-3", "iso-8859-3", "Western (ISO Latin 3)"},
    Entry{0x80000204, "ISO-8859-4", "iso-8859-4", "Central European (ISO Latin 4)"},
    Entry{0x80000205, "ISO-8859-5", "iso-8859-5", "Cyrillic (ISO 8859-5)"},
    Entry{0x80000206, "ISO-8859-6", "iso-8859-6", "Arabic (ISO 8859-6)"},
    Entry{0x80000207, "ISO-8859-7", "iso-8859-7", "Greek (ISO 8859-7)"},
    Entry{0x80000208, "ISO-8859-8", "iso-8859-8", "Hebrew (ISO 8859-8)"},
    Entry{0x80000209, "ISO-8859-9", "iso-8859-9", "Turkish (ISO Latin 5)"},
    Entry{0x8000020A, "ISO-8859-10", "iso-8859-10", "Nordic (ISO Latin 6)"},
    Entry{0x8000020B, "ISO-8859-11", "iso-8859-11", "Thai (ISO 8859-11)"},
    Entry{0x8000020D, "ISO-8859-13", "iso-8859-13", "Baltic (ISO Latin 7)"},
    Entry{0x8000020E, "ISO-8859-14", "iso-8859-14", "Celtic (ISO Latin 8)"},
    Entry{0x8000020F, "ISO-8859-15", "iso-8859-15", "Western (ISO Latin 9)"},
    Entry{0x8000041D, "windows-874", "windows-874", "Thai (Windows)"},
    Entry{0x80000505, "windows-1255", "windows-1255", "Hebrew (Windows)"},
    Entry{0x80000506, "windows-1256", "windows-1256", "Arabic (Windows)"},
    Entry{0x80000507, "windows-1257", "windows-1257", "Baltic (Windows)"},
    Entry{0x80000508, "windows-1258", "windows-1258", "Vietnamese (Windows)"},
    Entry{0x80000631, "GBK", "gbk", "Chinese (GBK)"},
    Entry{0x80000632, "GB18030", "gb18030", "Chinese (GB 18030)"},
    Entry{0x80000830, "ISO-2022-CN", "iso-2022-cn", "Chinese (ISO 2022-CN)"},
    Entry{0x80000840, "ISO-2022-KR", "iso-2022-kr", "Korean (ISO 2022-KR)"},
    Entry{0x80000930, "GB2312", "gb2312", "Simplified Chinese (GB 2312)"},
    Entry{0x80000940, "EUC-KR", "euc-kr", "Korean (EUC)"},
    Entry{0x80000A02, "KOI8-R", "koi8-r", "Cyrillic (KOI8-R)"},
    Entry{0x80000A03, "Big5", "big5", "Traditional Chinese (Big 5)"},
    Entry{0x80000A06, "Big5-HKSCS", "big5-hkscs", "Traditional Chinese (Big 5 HKSCS)"},
    Entry{0x80000A08, "KOI8-U", "koi8-u", "Ukrainian (KOI8-U)"},
};

const Entry *entryFor(quint64 rawValue)
{
    const auto found = std::find_if(kEntries.begin(), kEntries.end(),
                                    [rawValue](const Entry &e) { return e.rawValue == rawValue; });
    return found == kEntries.end() ? nullptr : &*found;
}

Converter openConverter(const char *name)
{
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &error));
    if (U_FAILURE(error))
        return nullptr;
    return converter;
}

// ICU's own name of the converter a name or alias opens; nothing when ICU knows no such name.
std::optional<QByteArray> canonicalName(const char *name)
{
    const Converter converter = openConverter(name);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    const char *canonical = ucnv_getName(converter.get(), &error);
    if (U_FAILURE(error) || !canonical)
        return std::nullopt;
    return QByteArray(canonical);
}

const QHash<QByteArray, quint64> &canonicalIndex()
{
    static const QHash<QByteArray, quint64> index = [] {
        QHash<QByteArray, quint64> result;
        for (const Entry &entry : kEntries) {
            if (const auto name = canonicalName(entry.icuName); name && !result.contains(*name))
                result.insert(*name, entry.rawValue);
        }
        return result;
    }();
    return index;
}

UChar *utf16Data(QString &text)
{
    return reinterpret_cast<UChar *>(text.data());
}

// Puts U+FFFD in place of a sequence the encoding does not allow. ICU's own substitute callback
// gives U+001A (a control character nothing shows) for encodings whose substitute byte is 0x1A,
// such as Shift_JIS and EUC-JP.
void toReplacementCharacter(const void *, UConverterToUnicodeArgs *arguments, const char *, int32_t,
                            UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return; // a reset, close or clone, not a sequence
    const UChar replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(arguments, &replacement, 1, 0, error);
}

// Strict decoding: an invalid sequence fails the whole text. Without `flush` the bytes are the
// start of a longer text, and a sequence cut off at their end is left pending instead. A lossy
// decoding puts U+FFFD in place of each invalid sequence.
std::optional<QString> icuDecode(const char *icuName, const QByteArray &bytes, bool flush,
                                 bool lossy)
{
    const Converter converter = openConverter(icuName);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), lossy ? toReplacementCharacter : UCNV_TO_U_CALLBACK_STOP,
                        nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const char *source = bytes.constData();
    const char *const sourceLimit = source + bytes.size();
    qsizetype written = 0;
    for (;;) {
        UChar *target = utf16Data(text) + written;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, utf16Data(text) + text.size(), &source,
                       sourceLimit, nullptr, flush, &error);
        written = target - utf16Data(text);
        if (error != U_BUFFER_OVERFLOW_ERROR)
            break;
        text.resize(text.size() * 2);
    }
    if (U_FAILURE(error))
        return std::nullopt;
    text.resize(written);
    return text;
}

std::optional<QByteArray> icuEncode(const char *icuName, const QString &text, bool allowLossy)
{
    const Converter converter = openConverter(icuName);
    if (!converter || text.size() > INT32_MAX / 8)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(),
                          allowLossy ? UCNV_FROM_U_CALLBACK_SUBSTITUTE : UCNV_FROM_U_CALLBACK_STOP,
                          nullptr, nullptr, nullptr, &error);
    if (allowLossy) {
        // Encodings without a one-byte "?" (UTF-16, UTF-32) keep their own substitute; they
        // can hold every character anyway.
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_setSubstChars(converter.get(), "?", 1, &ignored);
    }
    const auto length = int32_t(text.size());
    const int32_t capacity =
        UCNV_GET_MAX_BYTES_FOR_STRING(length, ucnv_getMaxCharSize(converter.get()));
    QByteArray bytes(capacity, Qt::Uninitialized);
    error = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(converter.get(), bytes.data(), capacity,
                        reinterpret_cast<const UChar *>(text.constData()), length, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    bytes.resize(written);
    return bytes;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes, bool flush, bool lossy)
{
    QStringDecoder decoder(QStringConverter::Utf8, flush ? QStringConverter::Flag::Stateless
                                                         : QStringConverter::Flag::Default);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() && !lossy)
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeSingleByte(const QString &text, char16_t highest, bool allowLossy)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        if (c.unicode() > highest) {
            if (!allowLossy)
                return std::nullopt;
            *out++ = '?';
        } else {
            *out++ = char(c.unicode());
        }
    }
    return bytes;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

std::optional<QString> decodeAs(StringEncoding encoding, const QByteArray &bytes, bool flush,
                                bool lossy = false)
{
    if (encoding == StringEncoding::utf8)
        return decodeUtf8(bytes, flush, lossy);
    if (encoding == StringEncoding::isoLatin1)
        return QString::fromLatin1(bytes);
    if (encoding == StringEncoding::ascii) {
        if (isAscii(bytes))
            return QString::fromLatin1(bytes);
        if (!lossy)
            return std::nullopt;
        QString text = QString::fromLatin1(bytes);
        for (QChar &c : text) {
            if (c.unicode() >= 0x80)
                c = QChar::ReplacementCharacter;
        }
        return text;
    }
    const Entry *entry = entryFor(encoding.rawValue());
    if (!entry)
        return std::nullopt;
    return icuDecode(entry->icuName, bytes, flush, lossy);
}

// Whether the bytes read as text in the encoding: they decode, and the text holds no control
// characters but white space and the escape of the ISO 2022 encodings (a NUL, say, is data).
bool readsAs(StringEncoding encoding, const QByteArray &bytes, bool isPrefix)
{
    const auto text = decodeAs(encoding, bytes, !isPrefix);
    if (!text)
        return false;
    return std::none_of(text->begin(), text->end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r' &&
                u != 0x1B) ||
               u == 0x7F;
    });
}

// Characters allowed in a charset name (RFC 2978, and the ":", "." and parentheses of some
// registered aliases); anything else, quotes and blanks included, names no charset.
bool isCharsetName(const QByteArray &name)
{
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               QByteArrayView("!#$%&'+-^_`{}~:.()").contains(c);
    });
}

std::optional<StringEncoding> encodingOfByteOrderMark(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xFE\x00\x00")) ||
        bytes.startsWith(QByteArrayLiteral("\x00\x00\xFE\xFF")))
        return StringEncoding::utf32;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return StringEncoding::utf8;
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return StringEncoding::unicode;
    return std::nullopt;
}

} // namespace

bool StringEncoding::isKnown() const
{
    return entryFor(m_rawValue) != nullptr;
}

bool StringEncoding::isUnicode() const
{
    return *this == utf8 || *this == unicode || *this == utf16BigEndian ||
           *this == utf16LittleEndian || *this == utf32 || *this == utf32BigEndian ||
           *this == utf32LittleEndian;
}

std::optional<QString> StringEncoding::ianaName() const
{
    if (const Entry *entry = entryFor(m_rawValue))
        return QString::fromLatin1(entry->ianaName);
    return std::nullopt;
}

QString StringEncoding::displayName() const
{
    if (const Entry *entry = entryFor(m_rawValue))
        return QString::fromLatin1(entry->displayName);
    return QStringLiteral("0x%1").arg(m_rawValue, 0, 16);
}

StringEncoding StringEncoding::fromIanaName(const QString &name)
{
    const QByteArray latin = name.trimmed().toLatin1();
    // ICU opens its default converter for the empty name, and matches names loosely enough to
    // take "\"utf-8\"" for UTF-8.
    if (latin.isEmpty() || !isCharsetName(latin))
        return invalid;
    const auto canonical = canonicalName(latin.constData());
    if (!canonical)
        return invalid;
    return StringEncoding(canonicalIndex().value(*canonical, invalid.rawValue()));
}

QList<StringEncoding> StringEncoding::knownEncodings()
{
    QList<StringEncoding> result;
    for (const Entry &entry : kEntries)
        result.append(StringEncoding(entry.rawValue));
    return result;
}

std::optional<QByteArray> StringEncoding::encode(const QString &text, bool allowLossy) const
{
    if (*this == utf8)
        return text.toUtf8();
    if (*this == isoLatin1)
        return encodeSingleByte(text, 0xFF, allowLossy);
    if (*this == ascii)
        return encodeSingleByte(text, 0x7F, allowLossy);
    const Entry *entry = entryFor(m_rawValue);
    if (!entry)
        return std::nullopt;
    return icuEncode(entry->icuName, text, allowLossy);
}

std::optional<QString> StringEncoding::decode(const QByteArray &bytes) const
{
    return decodeAs(*this, bytes, true);
}

std::optional<QString> StringEncoding::decodeLossy(const QByteArray &bytes) const
{
    return decodeAs(*this, bytes, true, true);
}

std::optional<StringEncoding> StringEncoding::detect(const QByteArray &bytes, bool isPrefix)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (const auto marked = encodingOfByteOrderMark(bytes);
        marked && readsAs(*marked, bytes, isPrefix))
        return marked;
    if (isAscii(bytes) && readsAs(ascii, bytes, isPrefix))
        return ascii;
    if (readsAs(utf8, bytes, isPrefix))
        return utf8;

    UErrorCode error = U_ZERO_ERROR;
    const Detector detector(ucsdet_open(&error));
    if (U_FAILURE(error))
        return std::nullopt;
    ucsdet_setText(detector.get(), bytes.constData(),
                   int32_t(std::min<qsizetype>(bytes.size(), INT32_MAX)), &error);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode nameError = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &nameError);
        if (U_FAILURE(nameError) || !name)
            continue;
        const StringEncoding candidate = fromIanaName(QString::fromLatin1(name));
        if (candidate.isKnown() && readsAs(candidate, bytes, isPrefix))
            return candidate;
    }
    return std::nullopt;
}

} // namespace ulvo
