#pragma once

#include <QMetaType>
#include <QString>
#include <QTextFormat>
#include <QVariant>

#include <optional>

namespace ulvo {

// What a click on a piece of an output block does; stored as its raw value.
enum class AttachmentLinkId : int { runAgain, showPreview, copy, toggle, locate, openFile };
enum class AttachmentOptionType : int { preview, locate, toggle, openFile };

// Nothing for 6 and above (and below 0).
std::optional<AttachmentLinkId> attachmentLinkIdFromRawValue(int raw);

// An action the output viewer offers on a piece of text: a payload that renders such a piece
// marks it as an anchor whose `property` holds the option. With openFile and a path as
// `object`, a click opens that file; with locate and the id of a node or port, the canvas shows
// its path.
struct AttachementOption
{
    AttachmentLinkId id = AttachmentLinkId::openFile;
    QString title;
    QVariant object;
    AttachmentOptionType type = AttachmentOptionType::openFile;

    // The character-format property under which rendered text carries the option (clear of the
    // editor theme's properties at UserProperty + 0x200).
    static constexpr int property = QTextFormat::UserProperty + 0x300;

    // The option of a file path a rendering shows: "Open file".
    static AttachementOption openFile(const QString &path);
    // The option of "source: <node>" in issue lines, by the node's (or port's) id.
    static AttachementOption locate(const QString &nodeOrPortId);

    bool operator==(const AttachementOption &) const = default;
};

} // namespace ulvo

Q_DECLARE_METATYPE(ulvo::AttachementOption)
