#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"

#include <QString>

namespace ulvo {

// The update feed's record: the newest published version (in the form of
// Bundle::shortVersionString(): one to four whole numbers separated by dots, with no suffix;
// the update check refuses any other text) and where to get it.
// Its JSON is {"version": text, "updateUrl": text}; both members are required to be strings and
// other members are ignored.
struct UlvoVersion
{
    QString version;
    QString updateUrl;

    OrderedJson toJson() const;
    static CodingResult<UlvoVersion> fromJson(const OrderedJson &json);

    bool operator==(const UlvoVersion &) const = default;
};

} // namespace ulvo
