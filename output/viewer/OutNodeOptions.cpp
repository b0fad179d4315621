/*
 * Looks the property up by its key and parses its stored text; the first match decides, and a
 * failure at any step gives null.
 */
#include "output/viewer/OutNodeOptions.h"

#include "graph/Node.h"
#include "records/OptionHolder.h"

namespace ulvo {

std::shared_ptr<OptionHolder> outNodeOptions(const Node &node)
{
    for (const auto &property : node.properties()) {
        if (property->key() != QLatin1String("outnode.property"))
            continue;
        const std::optional<QString> stored = property->encodedValue();
        if (!stored)
            return nullptr;
        // The `false` turns parse exceptions off: malformed text gives a discarded value, which
        // the object check then rejects.
        const OrderedJson json = OrderedJson::parse(stored->toStdString(), nullptr, false);
        if (!json.is_object() || !json.contains("options"))
            return nullptr;
        auto holder = OptionHolder::fromJson(json["options"]);
        return holder ? holder.value() : nullptr;
    }
    return nullptr;
}

} // namespace ulvo
