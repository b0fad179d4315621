/*
 * Checks the form a FormNode posts from the collections and files linked to it, and how it settles
 * the form's type. Source nodes stand in for the linked nodes; they post only when a test executes
 * them, so being linked and having posted can be tested apart. The run helper then executes the
 * form node alone and reads its output.
 */
#include "nodes/request/FormNode.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class FormNodeTest : public ::testing::Test
{
protected:
    FormNodeTest()
    {
        project = std::make_shared<Project>();
        node = addNode<FormNode>(*project);
    }

    // Adds and links the source but does not execute it; until a test does so, the node has a link
    // and no file.
    std::shared_ptr<SourceNode> addFileSource(const QString &key)
    {
        auto files = addNode<SourceNode>(*project);
        files->add(PortMessageType::File,
                   std::make_shared<FilePayload>(
                       File{key + ".bin", key, QUrl::fromLocalFile("/tmp/" + key)}));
        link(*project, files->output(PortMessageType::File),
             portOf(*node, PortType::File, PortDirection::input));
        return files;
    }
    // Leaves the bus as it is, because the values and files to be read were posted there
    // beforehand. A test that runs twice clears it in between.
    Form run()
    {
        node->execute(*project, nullptr);
        return posted<FormPayload>(*project, *portOf(*node, PortType::Form, PortDirection::output))
            ->data();
    }
    void setType(FormType type) { node->formProperty()->setValue({type}); }

    std::shared_ptr<Project> project;
    std::shared_ptr<FormNode> node;
};

} // namespace

TEST_F(FormNodeTest, NothingLinkedGivesAnEmptyUrlEncodedForm)
{
    EXPECT_EQ(run(), (Form{{}, {}, FormType::URLEncoded}));
}

TEST_F(FormNodeTest, ValuesPassAsTheyAre)
{
    auto values = addNode<SourceNode>(*project);
    // A repeated key, an empty key and a variable all pass unchanged; neither merging nor
    // substitution happens in this node.
    values->add(PortMessageType::Collection,
                collectionPayload({{"a", "1"}, {"a", "{{env.x}}"}, {"", "empty key"}}));
    values->add(PortMessageType::Collection, collectionPayload({{"b", ""}}));
    link(*project, values->output(PortMessageType::Collection),
         portOf(*node, PortType::Values, PortDirection::input));
    values->execute(*project, nullptr);
    EXPECT_EQ(run().formValues,
              (QList<FormElement>{{"a", "1"}, {"a", "{{env.x}}"}, {"", "empty key"}, {"b", ""}}));
}

TEST_F(FormNodeTest, LinkedEnabledFileNodesMakeTheFormMultipart)
{
    auto silent = addFileSource("silent");
    EXPECT_EQ(run().type, FormType::Multipart) << "a linked node that posted nothing counts";

    // Disabling the linked node takes it out of the count, so the type falls back to URLEncoded
    // although the link remains.
    silent->property<BooleanProperty>("node.enabled")->setValue(false);
    project->messageBus().clear();
    EXPECT_EQ(run().type, FormType::URLEncoded);
    EXPECT_EQ(node->inferFormType(*project), FormType::URLEncoded);
}

TEST_F(FormNodeTest, FilesComeInLinkOrderWhateverTheType)
{
    auto first = addFileSource("first");
    auto second = addFileSource("second");
    // Executed in the reverse of the link order, so that the order of posting cannot pass for the
    // order of links.
    second->execute(*project, nullptr);
    first->execute(*project, nullptr);
    // A type set by hand stays even with files linked, and the files are still kept in the form.
    setType(FormType::TextPlain);
    const Form form = run();
    EXPECT_EQ(form.type, FormType::TextPlain);
    ASSERT_EQ(form.files.size(), 2);
    EXPECT_EQ(form.files[0].key, "first");
    EXPECT_EQ(form.files[1].key, "second");
}

TEST_F(FormNodeTest, StoredTypeDecodesOnlyInRange)
{
    node->formProperty()->setEncodedValue("{\"formType\":2}");
    EXPECT_EQ(node->formProperty()->value().formType, FormType::TextPlain);
    // 7 is out of range and the empty object names no type. Neither is an error: the node keeps
    // the 2 read before, and stores it again below.
    node->formProperty()->setEncodedValue("{\"formType\":7}");
    node->formProperty()->setEncodedValue("{}");
    EXPECT_EQ(node->formProperty()->value().formType, FormType::TextPlain);
    EXPECT_EQ(node->formProperty()->encodedValue(), "{\"formType\":2}");
}
