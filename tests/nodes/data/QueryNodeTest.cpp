/*
 * Runs a QueryNode on its own and compares the rows it posts with expected "key=value" texts. Each
 * test builds a project, feeds a payload into the node's first port, calls execute directly and
 * passes the result through a shared helper that flattens the posted dictionary. One test covers
 * how query text is split and decoded, the other what happens with no input, with media files and
 * with another payload type.
 */
#include "nodes/data/QueryNode.h"
#include "../NodeTestSupport.h"
#include "nodes/transform/LabelNode.h"
#include "records/CollectionPayload.h"
#include "records/MediaPayload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The rows a run posted, as "key=value" texts.
QStringList postedRows(const NodeResult &result)
{
    EXPECT_EQ(result.messages.size(), 1);
    const auto collection =
        std::dynamic_pointer_cast<const CollectionPayload>(result.messages.value(0).payload);
    // The placeholder keeps a missing collection from passing as an empty one, since several cases
    // expect no rows at all.
    if (!collection)
        return {QStringLiteral("<no collection>")};
    EXPECT_EQ(collection->data().type, QvCollectionType::dictionary);
    QStringList rows;
    for (const auto &row : collection->data().elements)
        rows.append(row->key() + QLatin1Char('=') + row->value());
    return rows;
}

} // namespace

TEST(QueryNodeTest, QueryStringsBecomeDecodedRows)
{
    struct Case
    {
        const char *body;
        QStringList rows;
    };
    // Joining key and value hides where a row was split: "a=1=2" reads the same whichever "="
    // divides it. "flag&b=2" has one "=", so its single row must have the key "flag&b". Percent
    // escapes are decoded only if they form valid UTF-8: %C3%A9 becomes é, while a lone %E9 stays
    // as written.
    const Case cases[] = {
        {"https://example.com/path?a=1&b=two%20words", {"a=1", "b=two words"}},
        {"a=1&b=2", {"a=1", "b=2"}},
        {"?a=1&b=2", {"a=1", "b=2"}},
        {"a=&b=2", {"b=2"}},
        {"flag&b=2", {"flag&b=2"}},
        {"a=1=2", {"a=1=2"}},
        {"x=1#top", {"x=1#top"}},
        {"a=%zz", {"a=%zz"}},
        {"a=%41", {"a=A"}},
        {"a=%C3%A9", {QStringLiteral("a=é")}},
        {"a=%E9", {"a=%E9"}},
        {"a=%4", {"a=%4"}},
        {"a=b+c", {"a=b+c"}},
        {"a=1\nb=2", {}},
        {"a=1\n", {"a=1\n"}},
        {"\r\na=1", {"\r\na=1"}},
        {"k=1&k=2", {"k=1", "k=2"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto project = std::make_shared<Project>();
        auto node = addNode<QueryNode>(*project);
        feedInto(*project, node->ports().at(0))
            ->postDocument(*project, textDocument(QString::fromUtf8(c.body)));
        EXPECT_EQ(postedRows(node->execute(*project, nullptr)), c.rows);
    }
}

TEST(QueryNodeTest, InputsThatAreNoText)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<QueryNode>(*project);
    auto delegate = std::make_shared<RecordingDelegate>();
    // With nothing fed in, the node still has to post one dictionary, without rows and without an
    // issue.
    EXPECT_EQ(postedRows(node->execute(*project, delegate.get())), QStringList{});
    EXPECT_TRUE(delegate->issues.isEmpty());

    QTemporaryDir folder;
    const QString textPath = folder.filePath("text");
    const QString imagePath = folder.filePath("image");
    for (const auto &[path, bytes] : {std::pair{textPath, QByteArray("?q=caf%C3%A9")},
                                      std::pair{imagePath, QByteArray("\x89PNG")}}) {
        // The file closes at the end of each pass, so its bytes are on disk before the node reads
        // them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Emptying the bus before each post leaves the new payload as the only input. The delegate is
    // not reset, so its issues add up across the runs.
    project->messageBus().clear();
    auto feed = feedInto(*project, node->ports().at(0));
    feed->post(*project,
               std::make_shared<MediaPayload>(std::make_shared<Media>(
                   std::nullopt, "text/plain", QUrl::fromLocalFile(textPath), std::nullopt, 12)));
    EXPECT_EQ(postedRows(node->execute(*project, delegate.get())),
              QStringList{QStringLiteral("q=café")});

    project->messageBus().clear();
    feed->post(*project,
               std::make_shared<MediaPayload>(std::make_shared<Media>(
                   std::nullopt, "image/png", QUrl::fromLocalFile(imagePath), std::nullopt, 4)));
    EXPECT_EQ(postedRows(node->execute(*project, delegate.get())), QStringList{});
    EXPECT_EQ(delegate->issues, QStringList{"Input was of unsupported content type"});
    EXPECT_EQ(delegate->levels, QList<ErrorLevel>{ErrorLevel::Warning});

    project->messageBus().clear();
    feed->post(*project, std::make_shared<CollectionPayload>(QvCollection{}));
    EXPECT_EQ(postedRows(node->execute(*project, delegate.get())), QStringList{});
    // The one issue is still the image's warning from the run before.
    EXPECT_EQ(delegate->issues.size(), 1) << "other payloads are ignored silently";

    EXPECT_TRUE(node->property<NoteNodeProperty>(NoteNodeProperty::key));
}
