/*
 * Builds the two ready-made options and turns stored integers back into link ids, refusing values
 * outside the enum.
 */
#include "records/AttachementOption.h"

namespace ulvo {

std::optional<AttachmentLinkId> attachmentLinkIdFromRawValue(int raw)
{
    // The bound relies on openFile staying the last enumerator: 5 passes, 6 gives nothing.
    if (raw < 0 || raw > int(AttachmentLinkId::openFile))
        return std::nullopt;
    return AttachmentLinkId(raw);
}

AttachementOption AttachementOption::openFile(const QString &path)
{
    return {AttachmentLinkId::openFile, QStringLiteral("Open file"), path,
            AttachmentOptionType::openFile};
}

AttachementOption AttachementOption::locate(const QString &nodeOrPortId)
{
    return {AttachmentLinkId::locate, QString(), nodeOrPortId, AttachmentOptionType::locate};
}

} // namespace ulvo
