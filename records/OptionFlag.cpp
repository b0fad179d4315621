/*
 * Turns a list of flags into a JSON array of raw integers and back, keeping order, duplicates and
 * values that have no named flag.
 */
#include "records/OptionFlag.h"

namespace ulvo {

OrderedJson OptionFlag::listToJson(const QList<OptionFlag> &flags)
{
    OrderedJson raw = OrderedJson::array();
    for (OptionFlag flag : flags)
        raw.push_back(flag.rawValue());
    return raw;
}

CodingResult<QList<OptionFlag>> OptionFlag::listFromJson(const OrderedJson &json,
                                                         const QStringList &codingPath)
{
    if (!json.is_array())
        return JsonMember::typeMismatch(QStringLiteral("an array of flags"), codingPath);
    QList<OptionFlag> flags;
    for (size_t i = 0; i < json.size(); ++i) {
        // Read as the 64-bit integer it is: cut to 32 bits, 4294967297 would become secure (1).
        auto raw = JsonMember::integerValue(
            json[i], codingPath + QStringList{QStringLiteral("[%1]").arg(i)});
        // The first unreadable element fails the whole list; its path ends in the index, [2] for
        // the third.
        if (!raw)
            return raw.error();
        flags.append(OptionFlag(*raw));
    }
    return flags;
}

} // namespace ulvo
