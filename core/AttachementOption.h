#pragma once

#include <QMetaType>
#include <QString>
#include <QTextFormat>
#include <QVariant>

namespace ulvo {

// What a click on a piece of an output block does.
enum class AttachmentLinkId : int { runAgain, showPreview, copy, toggle, locate, openFile };
enum class AttachmentOptionType : int { preview, locate, toggle, openFile };

// An action the output viewer offers on a piece of text: a payload that renders such a piece
// marks it as an anchor whose `property` holds the option. With openFile and a path as
// `object`, a click opens that file.
struct AttachementOption
{
    AttachmentLinkId id = AttachmentLinkId::openFile;
    QString title;
    QVariant object;
    AttachmentOptionType type = AttachmentOptionType::openFile;

    // The character-format property under which rendered text carries the option.
    static constexpr int property = QTextFormat::UserProperty + 0x200;

    bool operator==(const AttachementOption &) const = default;
};

} // namespace ulvo

Q_DECLARE_METATYPE(ulvo::AttachementOption)
