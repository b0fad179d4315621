#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

namespace ulvo {

// The canvas's copy buffer: one per process, shared by every document window, and apart from
// the system clipboard. Copied nodes carry their properties, secrets included, so what is
// copied never leaves the application.
//
// It holds one item, the stored form of a node group under the type "qvui.copybuffer". Main
// thread only.
class PasteboardHolder : public QObject
{
    Q_OBJECT

public:
    static PasteboardHolder &shared();

    static const QString copyBufferType;

    // What was copied last; none before the first copy.
    const std::optional<QByteArray> &copyBuffer() const { return m_copyBuffer; }
    void setCopyBuffer(QByteArray data);

signals:
    // Paste commands of every window follow whether there is something to paste.
    void copyBufferChanged();

private:
    PasteboardHolder() = default;

    std::optional<QByteArray> m_copyBuffer;
};

} // namespace ulvo
