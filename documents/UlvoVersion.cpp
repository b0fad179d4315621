/*
 * Converts the update feed's record to and from JSON; reading checks the version first, returns
 * the first member's error it meets, and does not check the form of either text.
 */
#include "documents/UlvoVersion.h"

namespace ulvo {

OrderedJson UlvoVersion::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["version"] = toStdString(version);
    json["updateUrl"] = toStdString(updateUrl);
    return json;
}

CodingResult<UlvoVersion> UlvoVersion::fromJson(const OrderedJson &json)
{
    auto version = JsonMember::string(json, "version", {});
    if (!version)
        return version.error();
    auto updateUrl = JsonMember::string(json, "updateUrl", {});
    if (!updateUrl)
        return updateUrl.error();
    return UlvoVersion{*version, *updateUrl};
}

} // namespace ulvo
