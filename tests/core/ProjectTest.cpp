/*
 * Builds small graphs of nodes and links and checks how a project answers questions about them:
 * its starting state, which links it refuses, what removal takes along, and what its signature
 * depends on. The message bus tests post payloads on output ports and read them back by input
 * port, so what a reader gets depends on the project's links as well as on the posts. Link order
 * matters throughout, because sources and messages come back in that order. Expected results are
 * written as lists of node ids, which is why the nodes get fixed ids.
 */
#include "TestNodes.h"

#include "records/Payload.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A node with a single-link input, as the kinds give their Body and Set inputs.
std::shared_ptr<TestNode> singleInput(const QString &id)
{
    // The last number of a port is its link limit. With 1 on the input, one existing link is
    // enough for add to answer maxConnectionsReached(1).
    auto node = Node::make<TestNode>(
        NodeType::Document,
        std::vector<PortSpec>{
            {PortType::Input, {PortMessageType::Document}, PortDirection::input, 1},
            {PortType::Output, {PortMessageType::Document}, PortDirection::output, 64}});
    node->setId(id);
    return node;
}

// Returned as the base payload type, the form in which messages of differing payload kinds can
// share one bus.
std::shared_ptr<const PayloadType> text(const QString &value)
{
    return std::make_shared<Payload<QString>>(value);
}

// A type of its own, so a search for it cannot be satisfied by a text payload; the inherited
// constructor lets a test make one from a plain int.
class CollectionLike : public Payload<int>
{
public:
    using Payload<int>::Payload;
};

} // namespace

TEST(ProjectTest, NewProjectHasFreshIdentifiers)
{
    Project a;
    Project b;
    // The anchors and the A-F range reject lower-case digits and surrounding braces, so the exact
    // written form of the id is fixed here.
    const QRegularExpression upperUuid(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(upperUuid.match(a.id()).hasMatch()) << a.id().toStdString();
    EXPECT_TRUE(upperUuid.match(a.transientId()).hasMatch());
    EXPECT_NE(a.id(), a.transientId());
    EXPECT_NE(a.id(), b.id());
    EXPECT_TRUE(a.nodes().isEmpty());
    EXPECT_TRUE(a.links().isEmpty());
    EXPECT_FALSE(a.selected());
    EXPECT_TRUE(a.filename().isEmpty());
    EXPECT_EQ(a.inspectableId(), "project");

    const auto configurations = a.configurations();
    // The lines below index element 0, so a wrong size has to end the test here.
    ASSERT_EQ(configurations.size(), 1);
    EXPECT_EQ(configurations[0]->name(), "Default");
    EXPECT_TRUE(configurations[0]->selected());
    EXPECT_TRUE(configurations[0]->variables().elements.isEmpty());
    EXPECT_EQ(configurations[0]->variables().type, QvCollectionType::dictionary);
    // One letter followed by five or six more characters makes an id of six or seven in total, and
    // it may not start with a digit.
    EXPECT_TRUE(
        QRegularExpression("^[a-z][a-z0-9]{5,6}$").match(configurations[0]->id()).hasMatch());

    const auto options = a.options();
    // The getter answers true although the entry project.options.storeEncrypted below holds "0",
    // so it must not be taken for a plain read of that entry.
    EXPECT_TRUE(options->storeEncrypted());
    const QMap<QString, QByteArray> expected{{"project.options.storeEncrypted", "0"},
                                             {"project.options.secureValuesStoreEncrypted", "1"},
                                             {"project.options.zoomLevel", "100"},
                                             {"project.options.description", ""}};
    // Comparing the whole map makes an additional default option fail the test as much as a
    // missing or changed one.
    EXPECT_EQ(options->holder(), expected);
    EXPECT_TRUE(options->flags().isEmpty());
}

TEST(ProjectTest, AddRefusesFullPortDuplicateAndCycleAndChangesNothing)
{
    auto a = singleInput("aaaaaa");
    auto b = singleInput("bbbbbb");
    auto c = makeStep("cccccc");
    auto d = makeStep("dddddd");

    Project project;
    for (const auto &node : {std::shared_ptr<Node>(a), std::shared_ptr<Node>(b),
                             std::shared_ptr<Node>(c), std::shared_ptr<Node>(d)})
        ASSERT_TRUE(project.insert(node));
    // This link uses up the single place on b's input. The next one runs from c to d, so the
    // reverse link would close the loop c, d, c.
    const auto ab = Link::make(a->output(), b->input()).value();
    const auto cd = link(c, d);
    const auto dc = link(d, c);
    project.appendLink(ab);
    project.appendLink(cd);

    struct Case
    {
        const char *name;
        std::shared_ptr<Link> link;
        // The links the new one is judged against, which need not be the project's own list.
        QList<std::shared_ptr<Link>> against;
        bool checkCycle;
        // No value means that add must accept the link.
        std::optional<ProjectError> error;
    };
    // The rows differ in one condition at a time where possible: the link from d to c is refused
    // with the cycle check on and accepted with it off. The last row passes an empty list, so
    // nothing is there to conflict with.
    const Case cases[] = {
        // The port limit comes before the duplicate test.
        {"duplicate into a full single input", Link::make(a->output(), b->input()).value(),
         project.links(), true, ProjectError::maxConnectionsReached(1)},
        {"other source into a full single input", Link::make(c->output(), b->input()).value(),
         project.links(), false, ProjectError::maxConnectionsReached(1)},
        {"duplicate", link(c, d), project.links(), false,
         ProjectError(ProjectError::Kind::LinkExists)},
        {"duplicate in another list",
         link(c, d),
         {cd},
         false,
         ProjectError(ProjectError::Kind::LinkExists)},
        {"closes a cycle", dc, project.links(), true,
         ProjectError(ProjectError::Kind::CircularDependency)},
        {"cycle not checked", dc, project.links(), false, std::nullopt},
        {"fresh link", Link::make(b->output(), a->input()).value(), {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = project.add(c.link, c.against, c.checkCycle);
        if (c.error) {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(result.ok()) << c.name;
        }
        // Even an accepted link is not stored: add only judges, and appendLink does the storing.
        // The lists compare shared pointers, so the same two link objects must still be there in
        // the same order.
        EXPECT_EQ(project.links(), QList<std::shared_ptr<Link>>({ab, cd})) << c.name;
    }
}

TEST(ProjectTest, RemovingNodesAndLinks)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    auto c = makeStep("cccccc");
    auto d = makeStep("dddddd");
    Project project;
    for (const auto &node : {a, b, c, d})
        project.insert(node);
    // A different object with an id already in use is turned away; the id decides, not the
    // address.
    EXPECT_FALSE(project.insert(makeStep("aaaaaa")));
    const auto ab = link(a, b), bc = link(b, c), cd = link(c, d), ad = link(a, d);
    // The list ends with a second, separate link from b to c, which setLinks accepts as it is.
    project.setLinks({ab, bc, cd, ad, link(b, c)});

    // The argument is a third object with the same ends, so matching goes by what the link joins.
    // Both copies disappear, leaving three of the five links.
    project.remove(*link(b, c));
    EXPECT_EQ(project.links(), QList<std::shared_ptr<Link>>({ab, cd, ad}));

    project.setLinks({ab, bc, cd, ad});
    // Dropping the node also drops the links that touch it, here b to c and c to d, while the
    // other two keep their order.
    project.remove(*makeStep("cccccc")); // by id
    EXPECT_EQ(project.links(), QList<std::shared_ptr<Link>>({ab, ad}));
    EXPECT_EQ(ids(project.nodes()), QStringList({"aaaaaa", "bbbbbb", "dddddd"}));

    project.remove(*makeStep("zzzzzz"));
    EXPECT_EQ(project.nodes().size(), 3);
}

TEST(ProjectTest, SourcesOfAPortCountEachLink)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    auto c = makeStep("cccccc");
    Project project;
    // The nodes are not inserted into the project; the lookup works from the links alone.
    project.setLinks({link(a, c), link(b, c), link(a, c)});
    // The first source appears twice because two links come from it. The list is not reduced to
    // distinct nodes.
    EXPECT_EQ(ids(project.links(*c->input())), QStringList({"aaaaaa", "bbbbbb", "aaaaaa"}));
    EXPECT_TRUE(project.links(*a->output()).isEmpty());
}

TEST(MessageBusTest, InputsGetMessagesGroupedByLinkOrder)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    auto c = makeStep("cccccc");
    auto d = makeStep("dddddd");
    auto lonely = makeStep("eeeeee");
    Project project;
    // b's link comes first in the project, so b's messages come first whatever the posting order.
    project.setLinks({link(b, c), link(a, c), link(a, d)});
    MessageBus &bus = project.messageBus();
    // The port given as second argument is what the bus records as the source, as the checks on
    // the reposted message show.
    bus.post({nullptr, nullptr, text("a1"), 0}, a->output());
    bus.post({nullptr, nullptr, text("b1"), 0}, b->output());
    bus.post({nullptr, nullptr, text("a2"), 0}, a->output());

    const auto texts = [](const QList<Message> &messages) {
        QStringList list;
        for (const Message &m : messages)
            list.append(m.payload->text());
        return list;
    };
    // Links are walked first, then the posts of each source in posting order: b gives b1, then a
    // gives a1 and a2. Reading removes nothing, since d gets a's two messages again afterwards.
    EXPECT_EQ(texts(bus.messages(*c->input(), project)), QStringList({"b1", "a1", "a2"}));
    EXPECT_EQ(texts(bus.messages(*d->input(), project)), QStringList({"a1", "a2"}));
    EXPECT_TRUE(bus.messages(*lonely->input(), project).isEmpty());

    // Only the first message per output port belongs to the node's result.
    EXPECT_EQ(texts(project.messages(*a, PortDirection::output)), QStringList({"a1"}));
    EXPECT_TRUE(project.messages(*a, PortDirection::input).isEmpty());

    // Posting again from another port keeps where the message came from first.
    const Message reposted = bus.messages(*d->input(), project).first();
    bus.post(reposted, d->output());
    // The bus keeps posts in order, so the newest one is last.
    const Message last = bus.messages().last();
    EXPECT_EQ(last.originalSource, a->output());
    EXPECT_EQ(last.source, d->output());

    bus.clear();
    EXPECT_TRUE(bus.messages().isEmpty());
}

TEST(MessageBusTest, FirstIncomingPayloadOfAKindSkipsOthers)
{
    auto doc = makeStep("aaaaaa");
    auto col = makeStep("bbbbbb");
    auto target = makeStep("cccccc");
    Project project;
    project.setLinks({link(doc, target), link(col, target)});
    // With links but no posts yet, the search gives null instead of failing.
    EXPECT_EQ(project.firstIncomingPayload<CollectionLike>(*target->input()), nullptr);

    project.messageBus().post({nullptr, nullptr, text("doc"), 0}, doc->output());
    auto collection = std::make_shared<CollectionLike>(42);
    project.messageBus().post({nullptr, nullptr, collection, 0}, col->output());
    // The link from doc comes first, but its text payload has the wrong type and is passed over.
    // The result is the posted object itself, not a copy.
    EXPECT_EQ(project.firstIncomingPayload<CollectionLike>(*target->input()), collection);
    EXPECT_EQ(project.firstIncomingPayload<Payload<QString>>(*target->input())->text(), "doc");
}

TEST(ProjectTest, SignatureFollowsLinksAndNodeIdsNotPositions)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    Project project;
    project.insert(a);
    project.insert(b);
    // There are nodes but no links yet. The repeated call on the next line shows that the value is
    // stable while nothing changes.
    const qint64 empty = project.computeSignature();
    EXPECT_EQ(empty, project.computeSignature());

    a->setCanvasOrigin(QPointF(100, 200));
    a->property<StringProperty>("node.label")->setValue("moved");
    EXPECT_EQ(project.computeSignature(), empty);

    project.appendLink(link(a, b));
    const qint64 linked = project.computeSignature();
    EXPECT_NE(linked, empty);

    // A node without links is enough to change the signature, so node ids count by themselves.
    project.insert(makeStep("cccccc"));
    const qint64 threeNodes = project.computeSignature();
    EXPECT_NE(threeNodes, linked);

    // A configuration's name is not part of it; its variables and the option values are.
    const auto configuration = project.configurations().first();
    configuration->setName(QStringLiteral("Staging"));
    EXPECT_EQ(project.computeSignature(), threeNodes);
    auto variable = std::make_shared<QvCollectionElement>("host", "a.example", "");
    configuration->setVariables(QvCollection{QvCollectionType::dictionary, {variable}});
    const qint64 withVariable = project.computeSignature();
    EXPECT_NE(withVariable, threeNodes);
    // The collection holds a pointer to this row, so the edit reaches the configuration without
    // another setVariables call.
    variable->setValue("b.example");
    EXPECT_NE(project.computeSignature(), withVariable);
    const qint64 changedVariable = project.computeSignature();
    // The value comes first and the key second. The default zoom level is 100, so 250 is a real
    // change.
    project.options()->setString("250", "project.options.zoomLevel");
    EXPECT_NE(project.computeSignature(), changedVariable);

    // The set of node ids counts, not the order they were added in.
    Project reordered;
    reordered.insert(makeStep("bbbbbb"));
    reordered.insert(makeStep("aaaaaa"));
    Project original;
    original.insert(makeStep("aaaaaa"));
    original.insert(makeStep("bbbbbb"));
    // Two projects have different ids of their own, so equal signatures also show that the project
    // id is left out.
    EXPECT_EQ(reordered.computeSignature(), original.computeSignature());
}
