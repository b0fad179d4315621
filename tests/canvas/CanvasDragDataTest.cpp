/*
 * Writes drags of nodes and snippets into mime data and reads them back, checking what survives
 * and what is turned away. Reading gives an optional, so a refusal is an empty result for the
 * whole drag, not a shorter list. Snippet drags need real files on disk, because acceptance
 * depends on where a path leads.
 */
#include "canvas/CanvasDragData.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

struct Folders
{
    // Declared first because the paths below are built from it, in declaration order. Its
    // destructor removes the directory, so a Folders object has to outlive the reads of its paths.
    QTemporaryDir root;
    QString snippets = root.path() + QStringLiteral("/snippets");
    QString inside = snippets + QStringLiteral("/one.snp");
    QString outside = root.path() + QStringLiteral("/elsewhere.snp");

    Folders()
    {
        QDir().mkpath(snippets);
        for (const QString &path : {inside, outside}) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    }
};

// Sets the node format alone and passes no snippets folder, so the result depends on the JSON
// only.
std::optional<CanvasDragData> readNodes(const QByteArray &json)
{
    QMimeData mime;
    mime.setData(CanvasDragData::nodeFormat, json);
    return CanvasDragData::read(mime, QString());
}

} // namespace

TEST(CanvasDragDataTest, NodesAndSnippetsRoundTripWithTheHotSpot)
{
    Folders folders;
    CanvasDragData data;
    data.hotSpot = QPointF(12, 20.5);
    data.nodes = {{NodeType::Client}, {NodeType::Print}};
    data.snippets = {{folders.inside, QStringLiteral("Login")}};
    QMimeData mime;
    data.writeTo(mime);
    ASSERT_TRUE(CanvasDragData::offers(mime));

    const std::optional<CanvasDragData> read = CanvasDragData::read(mime, folders.snippets);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hotSpot, QPointF(12, 20.5));
    ASSERT_EQ(read->nodes.size(), 2);
    EXPECT_EQ(read->nodes[0].nodeType, NodeType::Client);
    EXPECT_EQ(read->nodes[1].nodeType, NodeType::Print);
    ASSERT_EQ(read->snippets.size(), 1);
    EXPECT_EQ(read->snippets[0].title, QStringLiteral("Login"));
    // The path comes back in canonical form, so the expectation is made canonical too: the
    // temporary directory may itself be reached through a link.
    EXPECT_EQ(read->snippets[0].snippetPath, QFileInfo(folders.inside).canonicalFilePath());

    QMimeData other;
    other.setText(QStringLiteral("text"));
    EXPECT_FALSE(CanvasDragData::offers(other));
}

TEST(CanvasDragDataTest, MalformedNodeDragsAreRefusedWhole)
{
    // 4294967311 is 2^32 + 15: cut to 32 bits it would become 15, the type the accepted drag below
    // uses. 1e300 is a valid JSON number, refused for its size and not its type.
    const char *const refused[] = {
        "",
        "[]",
        "{\"hotSpot\":{\"x\":1,\"y\":2}}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":15}],\"more\":1}",
        "{\"hotSpot\":{\"x\":\"1\",\"y\":2},\"items\":[]}",
        "{\"hotSpot\":{\"x\":1e300,\"y\":2},\"items\":[]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":23}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":100}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":0}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":4294967311}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":15.5}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[{\"nodeType\":15,\"extra\":true}]}",
        "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[15]}",
    };
    for (const char *json : refused)
        EXPECT_FALSE(readNodes(json)) << json;

    QByteArray flood = "{\"hotSpot\":{\"x\":1,\"y\":2},\"items\":[";
    // The first item gets no comma, so the text is well-formed and only the number of items, 65,
    // is left to refuse.
    for (int i = 0; i < 65; ++i)
        flood += QByteArray(i ? "," : "") + "{\"nodeType\":15}";
    EXPECT_FALSE(readNodes(flood + "]}")) << "too many items";

    EXPECT_TRUE(readNodes("{\"items\":[{\"nodeType\":15}],\"hotSpot\":{\"y\":2,\"x\":1}}"))
        << "members in any order";
}

TEST(CanvasDragDataTest, SnippetsOnlyFromTheSnippetsFolder)
{
    Folders folders;
    // The link's own path lies inside the folder but resolves to the outside file, so comparing
    // the start of the path text would let it through, as it would the path with /../ below.
    QFile::link(folders.outside, folders.snippets + QStringLiteral("/link.snp"));
    struct Case
    {
        const char *name;
        QString path;
        bool accepted;
    };
    const Case cases[] = {
        {"inside", folders.inside, true},
        {"outside", folders.outside, false},
        {"climbing out", folders.snippets + QStringLiteral("/../elsewhere.snp"), false},
        {"a link leading out", folders.snippets + QStringLiteral("/link.snp"), false},
        {"relative", QStringLiteral("snippets/one.snp"), false},
        {"missing", folders.snippets + QStringLiteral("/missing.snp"), false},
        {"the folder itself", folders.snippets, false},
    };
    for (const Case &c : cases) {
        CanvasDragData data;
        data.snippets = {{c.path, QStringLiteral("title")}};
        QMimeData mime;
        data.writeTo(mime);
        EXPECT_EQ(CanvasDragData::read(mime, folders.snippets).has_value(), c.accepted) << c.name;
    }
}
