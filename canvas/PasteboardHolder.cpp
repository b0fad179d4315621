/*
 * Creates the shared copy buffer on first use and stores each new copy before signalling, so
 * listeners read the new data.
 */
#include "canvas/PasteboardHolder.h"

namespace ulvo {

const QString PasteboardHolder::copyBufferType = QStringLiteral("qvui.copybuffer");

PasteboardHolder &PasteboardHolder::shared()
{
    static PasteboardHolder *holder = new PasteboardHolder;
    return *holder;
}

void PasteboardHolder::setCopyBuffer(QByteArray data)
{
    m_copyBuffer = std::move(data);
    emit copyBufferChanged();
}

} // namespace ulvo
