#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"

#include <QString>

namespace ulvo {

// One request header. Two headers are equal when their keys match ignoring case and the white
// space and line breaks around them, and their values match exactly.
struct Header
{
    QString key;
    QString value;
    // The value is a credential (an Authorization row, a secure collection row): it is masked
    // wherever the request is shown or logged, and stored sealed. Stored only when set.
    bool secure = false;

    // The key lower-cased and trimmed: how header names are compared.
    static QString normalizedKey(const QString &key);

    // {"key", "value"}, both required, and "secure" when set.
    OrderedJson toJson() const;
    static CodingResult<Header> fromJson(const OrderedJson &json,
                                         const QStringList &codingPath = {});

    bool operator==(const Header &other) const
    {
        return value == other.value && normalizedKey(key) == normalizedKey(other.key);
    }
};

} // namespace ulvo
