/*
 * Checks how the size of an inline picture is worked out, then reads real files to see that the
 * decoded images follow it. The first test needs no files: a table gives the size shown in points
 * and the size decoded in pixels for a screen density. The second saves images to a temporary
 * folder and compares pixel and device-independent sizes, then expects a null image for files that
 * cannot or must not be decoded. The helpers at the top assemble one such PNG by hand, with a
 * header that claims far more pixels than the file holds.
 */
#include "platform/text/InlineImage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ulvo;

namespace {

// CRC-32 of PNG chunks (ISO 3309), bit by bit: only a few bytes pass here.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Subtracting the low bit from 0 gives all ones or all zeros, so the polynomial is applied
        // only when the bit shifted out was set.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    // The checksum covers the type and the data but not the length in front of them.
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(pngCrc(typed));
}

// A valid PNG header claiming `width` × `height` RGBA pixels, followed by a few bytes of image
// data: small on disk, huge once decoded.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The explicit length is needed because the literal contains zero bytes, where it would
    // otherwise end.
    const QByteArray header =
        bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\0\0\0", 5);
    // A zlib stream of one stored block of 16 zero bytes.
    const QByteArray data = QByteArray::fromHex("7801011000efff") + QByteArray(16, '\0') +
                            QByteArray::fromHex("00100001");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", {});
}

TEST(InlineImage, SizesShownAndDecoded)
{
    struct Row
    {
        const char *name;
        QSize natural;
        qreal ratio;
        QSize shown;
        QSize decoded;
    };
    // Sizes are rounded down but not below 1: 301 by 100 gives 99.67, shown as 99. The density
    // enlarges the decoded size only while the image has the pixels: 400 by 300 at 2 would need
    // 600 by 450 and stays as it is, whereas 1 by 4000 becomes 2 by 600, fewer pixels than its
    // own.
    const Row rows[] = {
        {"wide", {1000, 200}, 1, {300, 60}, {300, 60}},
        {"tall", {200, 1000}, 1, {60, 300}, {60, 300}},
        {"just over", {301, 100}, 1, {300, 99}, {300, 99}},
        {"exactly the box", {300, 300}, 1, {300, 300}, {300, 300}},
        {"photo", {4000, 3000}, 1, {300, 225}, {300, 225}},
        {"photo on a double-density screen", {4000, 3000}, 2, {300, 225}, {600, 450}},
        {"small is never enlarged", {250, 250}, 2, {250, 250}, {250, 250}},
        {"density capped at the image's own pixels", {400, 300}, 2, {300, 225}, {400, 300}},
        {"a side that rounds to nothing keeps a point", {4000, 1}, 1, {300, 1}, {300, 1}},
        {"a column of one pixel", {1, 4000}, 2, {1, 300}, {2, 600}},
        {"thin, with no more pixels than the screen shows", {600, 1}, 2, {300, 1}, {600, 1}},
        {"no pixels", {0, 0}, 1, {}, {}},
        {"claims too many pixels", {100000, 100000}, 1, {300, 300}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InlineImage::shownSize(row.natural), row.shown);
        EXPECT_EQ(InlineImage::decodedSize(row.natural, row.ratio), row.decoded);
    }
}

TEST(InlineImage, ReadsAtTheShownSizeAndRefusesHostileFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto saved = [&](QSize size, const char *name) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };

    const QString photo = saved({1200, 900}, "photo.png");
    const QImage shown = InlineImage::read(photo, 1);
    EXPECT_EQ(shown.size(), QSize(300, 225));
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(300, 225));
    // Twice the pixels in each direction at the same size in points, so the density must be
    // recorded in the image.
    const QImage sharp = InlineImage::read(photo, 2);
    EXPECT_EQ(sharp.size(), QSize(600, 450));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(300, 225));

    const QImage small = InlineImage::read(saved({40, 30}, "small.png"), 2);
    EXPECT_EQ(small.size(), QSize(40, 30));
    EXPECT_EQ(small.deviceIndependentSize(), QSizeF(40, 30));

    // Slivers draw at least a point across, at any density.
    struct Sliver
    {
        QSize natural;
        qreal ratio;
        QSizeF shown;
    };
    for (const Sliver &sliver : {Sliver{{4000, 1}, 1, {300, 1}}, Sliver{{1, 4000}, 2, {1, 300}},
                                 Sliver{{600, 1}, 2, {300, 1}}, Sliver{{1, 600}, 2, {1, 300}}}) {
        SCOPED_TRACE(testing::Message() << sliver.natural.width() << "x" << sliver.natural.height()
                                        << " at " << sliver.ratio);
        // Each pass overwrites the same file. For 600 by 1 at density 2, a single pixel row would
        // be only half a point high, yet a full point is expected.
        const QImage thin = InlineImage::read(saved(sliver.natural, "sliver.png"), sliver.ratio);
        ASSERT_FALSE(thin.isNull());
        EXPECT_EQ(thin.deviceIndependentSize(), sliver.shown);
    }

    const QString hostile = folder.filePath(QStringLiteral("hostile.png"));
    QFile file(hostile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngClaiming(100000, 100000));
    file.close();
    // Shows that the header parses and reports the claimed size, so the null image below is not
    // due to a malformed header.
    ASSERT_EQ(QImageReader(hostile).size(), QSize(100000, 100000));
    EXPECT_TRUE(InlineImage::read(hostile, 1).isNull());

    QFile text(folder.filePath(QStringLiteral("text.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_TRUE(InlineImage::read(text.fileName(), 1).isNull());
    EXPECT_TRUE(InlineImage::read(folder.filePath(QStringLiteral("missing.png")), 1).isNull());
}

} // namespace
