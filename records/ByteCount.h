#pragma once

#include <QString>
#include <QtGlobal>

namespace ulvo {

// Which units a byte count may be shown in.
enum class ByteCountUnits {
    // Bytes, KB, MB and GB: the facts of a file.
    all,
    // KB and MB only: the size of a response body.
    kilobytesAndMegabytes,
};

// A short readable size in the decimal units file managers use (1 KB = 1,000 bytes): "345 bytes",
// "12 KB", "1.5 MB", "2.35 GB". Without bytes as a unit, sizes below 1 KB round up to "1 KB"
// and nothing is "Zero KB".
QString formatByteCount(qint64 bytes, ByteCountUnits units);

} // namespace ulvo
