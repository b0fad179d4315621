/*
 * Checks a node panel from its registration to the options it stores. ShownPanel registers the
 * example panel, puts a node into a project and shows the panel for it; the tests then type and
 * click in controls found by object name, which for an option's field is the option's key. Results
 * are read from the node's options and properties and from the number of documentEdited signals.
 * The registry and the shared notifications belong to the whole process, so the fixture has to
 * take its registration back. A panel reads some options only while it is being configured, so a
 * test that changes the store from outside builds the panel again.
 */
#include "ExamplePanel.h"
#include "Clicks.h"
#include "ShowPanel.h"

#include "graph/Notifications.h"
#include "graph/Project.h"
#include "panels/LabelTextFieldDelegate.h"
#include "panels/PanelRegistry.h"
#include "panels/SelectCertificateView.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Counts notifications. Properties are given its address and here outlive it, so a test must call
// removeObserver() before the observer goes out of scope.
struct CountingObserver : PropertyChangeObserver
{
    int calls = 0;
    void propertyDidChange(PropertyProtocol &) override { ++calls; }
};

// A node of the example kind in a project, with its panel shown through the registry.
struct ShownPanel
{
    // Members are destroyed in reverse order, so the panel goes first, while its node and project
    // still exist.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<ExampleNode> node;
    std::unique_ptr<InspectableController> panel;

    explicit ShownPanel(NodeType type = NodeType::Hash)
    {
        // Registers for Hash whatever the type argument is, so a node of another kind is shown
        // without the example's own rows.
        PanelRegistry::registerPanel(NodeType::Hash,
                                     [] { return std::make_unique<ExampleNodeProperties>(); });
        node = Node::make<ExampleNode>(type);
        // A fixed id lets the tests spell out the full text of the id label, such as
        // "hash~a1b2c3".
        node->setId(QStringLiteral("a1b2c3"));
        project->insert(node);
        panel = showPanelFor(node, project);
    }
    // Puts an empty factory in place, so that the registration doesn't reach tests that run later.
    ~ShownPanel() { PanelRegistry::registerPanel(NodeType::Hash, {}); }

    template <typename W> W *find(const QString &name) const { return panel->findChild<W *>(name); }
    // The cast is unchecked. It holds for the example panel, which derives from
    // DefaultGridProperties.
    DefaultGridProperties *grid() const
    {
        return static_cast<DefaultGridProperties *>(panel.get());
    }
};

} // namespace

TEST(ExamplePanelTest, RegistryGivesTheKindsPanelOrTheNodeSectionAlone)
{
    ShownPanel shown;
    EXPECT_NE(dynamic_cast<ExampleNodeProperties *>(shown.panel.get()), nullptr);
    EXPECT_NE(shown.find<QLineEdit>(QStringLiteral("example.options.url")), nullptr);
    grabToScreens(shown.panel.get(), QStringLiteral("panels-example"));

    // A kind without a panel of its own (Query) shows only the node section.
    auto plain = PanelRegistry::propertiesPanel(NodeType::Query);
    // The node is still an ExampleNode with its options, only of kind Query. No URL field appears,
    // which shows that the panel is chosen by kind and not by the node's class.
    auto query = Node::make<ExampleNode>(NodeType::Query);
    plain->inspect(query, shown.project);
    EXPECT_EQ(dynamic_cast<ExampleNodeProperties *>(plain.get()), nullptr);
    EXPECT_NE(plain->findChild<QWidget *>(QStringLiteral("nodeSection")), nullptr);
    EXPECT_EQ(plain->findChild<QLineEdit *>(QStringLiteral("example.options.url")), nullptr);

    // Anything but a node leaves a panel untouched.
    auto untouched = PanelRegistry::propertiesPanel(NodeType::Query);
    // The project stands in for an object that can be inspected but isn't a node.
    untouched->inspect(shown.project, shown.project);
    EXPECT_EQ(untouched->findChild<QWidget *>(QStringLiteral("nodeSection")), nullptr);
}

TEST(ExamplePanelTest, NodeSectionShowsKindIdLabelAndEnabledState)
{
    struct Row
    {
        NodeType type;
        const char *id;
        const char *placeholder;
    };
    // The expected id is the kind's own word, "~" and the node's id, and the placeholder is that
    // word in capitals. For Print the word is "out", so it can't be derived from the enumerator's
    // name.
    for (const Row row :
         {Row{NodeType::Hash, "hash~a1b2c3", "HASH"}, Row{NodeType::File, "file~a1b2c3", "FILE"},
          Row{NodeType::Print, "out~a1b2c3", "OUT"}}) {
        ShownPanel shown(row.type);
        auto *id = shown.find<QLabel>(QStringLiteral("nodeIdLabel"));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->text(), QLatin1String(row.id));
        EXPECT_EQ(id->toolTip(), QStringLiteral("Node ID"));
        auto *label = shown.find<QLineEdit>(QStringLiteral("nodeLabelField"));
        EXPECT_EQ(label->text(), QString());
        EXPECT_EQ(label->placeholderText(), QLatin1String(row.placeholder));
        EXPECT_TRUE(shown.find<QCheckBox>(QStringLiteral("enabledCheckbox"))->isChecked());
    }

    // A label of blanks is shown as no label.
    auto node = Node::make<ExampleNode>();
    // The stored label is three blanks. Shown as it is, it would hide the placeholder behind a
    // field that looks empty.
    node->property<StringProperty>(QStringLiteral("node.label"))->setValue(QStringLiteral("   "));
    DefaultGridProperties panel;
    panel.inspect(node, nullptr);
    EXPECT_EQ(panel.findChild<QLineEdit *>(QStringLiteral("nodeLabelField"))->text(), QString());
}

TEST(ExamplePanelTest, EditsAreStoredAtOnceAndMarkTheDocumentEdited)
{
    ShownPanel shown;
    QSignalSpy edited(shown.panel.get(), &InspectableController::documentEdited);
    auto *url = shown.find<QLineEdit>(QStringLiteral("example.options.url"));
    url->setFocus();
    QTest::keyClicks(url, QStringLiteral("https://x"));
    EXPECT_EQ(shown.node->options()->stringValue(QStringLiteral("example.options.url")),
              QStringLiteral("https://x"));
    // The field was bound with the variable flag, and storing the text stores that flag with it.
    EXPECT_EQ(shown.node->options()->flags(QStringLiteral("example.options.url")),
              QList<OptionFlag>{OptionFlag::variable});
    EXPECT_EQ(edited.count(), 9);
    // Leaving the field stores once more.
    auto *label = shown.find<QLineEdit>(QStringLiteral("nodeLabelField"));
    label->setFocus();
    EXPECT_EQ(edited.count(), 10);

    // The label: trimmed into "node.label" at every keystroke, observers told, document edited.
    CountingObserver observer;
    const auto labelProperty = shown.node->property<StringProperty>(QStringLiteral("node.label"));
    labelProperty->addObserver(&observer);
    QTest::keyClicks(label, QStringLiteral(" Login "));
    EXPECT_EQ(labelProperty->value(), QStringLiteral("Login"));
    // " Login " is seven keystrokes. The leading and the trailing blank leave the trimmed value as
    // it was, yet observers are told for these too, so the edit count goes from 10 to 17.
    EXPECT_EQ(observer.calls, 7);
    EXPECT_EQ(edited.count(), 17);
    labelProperty->removeObserver(&observer);
}

TEST(ExamplePanelTest, EnabledToggleTellsObserversAndTheDocumentAndFollowsTheCanvas)
{
    ShownPanel shown;
    QSignalSpy edited(shown.panel.get(), &InspectableController::documentEdited);
    QSignalSpy posted(&Notifications::shared(), &Notifications::enableStateChanged);
    CountingObserver observer;
    const auto enabled = shown.node->property<BooleanProperty>(QStringLiteral("node.enabled"));
    enabled->addObserver(&observer);
    auto *box = shown.find<QCheckBox>(QStringLiteral("enabledCheckbox"));

    test::clickCheckBox(box);
    EXPECT_FALSE(shown.node->enabled());
    test::clickCheckBox(box);
    EXPECT_TRUE(shown.node->enabled());
    EXPECT_EQ(observer.calls, 2);
    EXPECT_EQ(edited.count(), 2);
    // The panel's own toggles must not post the shared notification, which here stands for a
    // change made on the canvas.
    EXPECT_EQ(posted.count(), 0);

    // The canvas toggles the node and posts; the panel on screen follows.
    enabled->setValue(false);
    emit Notifications::shared().enableStateChanged();
    EXPECT_FALSE(box->isChecked());
    enabled->removeObserver(&observer);
}

TEST(ExamplePanelTest, DocumentationButtonAsksForTheKindsPage)
{
    ShownPanel shown(NodeType::Print);
    QSignalSpy requested(shown.panel.get(), &InspectableController::documentationRequested);
    QTest::mouseClick(shown.find<QToolButton>(QStringLiteral("documentationButton")),
                      Qt::LeftButton);
    ASSERT_EQ(requested.count(), 1);
    // The page path ends in the same word as the node's id label, "out" for Print.
    EXPECT_EQ(requested.at(0).at(0).toString(), QStringLiteral("/index/nodes/out"));
}

TEST(ExamplePanelTest, NodeDeletedWhileShownEmptiesThePanel)
{
    ShownPanel shown;
    auto *url = shown.find<QLineEdit>(QStringLiteral("example.options.url"));
    auto *box = shown.find<QCheckBox>(QStringLiteral("enabledCheckbox"));
    url->setFocus();
    ASSERT_TRUE(shown.grid()->isShowingNode());

    // The node leaves the project but stays alive, as it does on the undo stack.
    shown.project->remove(*shown.node);

    // Typing, toggling and the canvas's notification all find nothing to write to.
    QTest::keyClicks(url, QStringLiteral("late"));
    // The click must not reach the node, although the test still holds it: it has to remain
    // enabled, and the URL option must have no value at all, not even an empty one.
    test::clickCheckBox(box);
    emit Notifications::shared().enableStateChanged();
    // Polled, because the panel may empty itself only after the event loop has run.
    QTRY_VERIFY(!shown.grid()->isShowingNode());
    EXPECT_TRUE(shown.node->enabled());
    EXPECT_FALSE(shown.node->options()->value(ExampleNodeProperties::urlKey));

    ShownPanel destroyed;
    // Must come before reset(), since remove() needs the node. Dropping the test's reference as
    // well covers a node that is gone altogether when the notification arrives.
    destroyed.project->remove(*destroyed.node);
    destroyed.node.reset();
    emit Notifications::shared().enableStateChanged();
    QTRY_VERIFY(!destroyed.grid()->isShowingNode());
}

TEST(ExamplePanelTest, SealedSecretSurvivesShowingAndLeavingItsField)
{
    QByteArray stored;
    {
        // Lives only in this block, so the token is sealed here and can't be opened by the panel
        // shown later.
        InstalledTestCipher cipher;
        auto holder = std::make_shared<OptionHolder>();
        holder->setString(QStringLiteral("s3cret"), QStringLiteral("example.options.token"));
        holder->setFlags({OptionFlag::secure}, QStringLiteral("example.options.token"));
        stored = QByteArray::fromStdString(holder->toJson()->dump());
    }
    // Without the secret that sealed it the value reads empty and stays sealed.
    ShownPanel shown;
    // setEncodedValue() replaces the whole options store, so the panel already on show is still
    // bound to the old one. That is why it is dropped and a new panel is shown below.
    shown.node->property<ExampleOptionsProperty>(QStringLiteral("example.property"))
        ->setEncodedValue(QString::fromUtf8(stored));
    ASSERT_TRUE(shown.node->options()->isSealed(QStringLiteral("example.options.token")));
    shown.panel.reset();
    auto panel = showPanelFor(shown.node, shown.project);
    auto *token = panel->findChild<UlvoTextField *>(QStringLiteral("example.options.token"));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->text(), QString());
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    token->setFocus();
    // Leaving the field, committing the edits and destroying the panel are three moments at which
    // the empty text on display could be stored over the sealed token.
    QTest::keyClick(token, Qt::Key_Tab);
    panel->commitEdits();
    panel.reset();

    EXPECT_TRUE(shown.node->options()->isSealed(QStringLiteral("example.options.token")));
    // Equal text also means that showing the panel wrote no other option, such as the default of
    // 30 for the timeout.
    EXPECT_EQ(QByteArray::fromStdString(shown.node->options()->toJson()->dump()), stored);
}

TEST(ExamplePanelTest, CertificatePassphraseIsStoredSecureAndClearedWithTheCertificate)
{
    ShownPanel shown;
    const auto options = shown.node->options();
    // The certificate row gets its path when the panel is configured, so the path is stored first
    // and the panel then built again.
    options->setString(QStringLiteral("/keys/client.p12"), ExampleNodeProperties::certificateKey);
    shown.panel.reset();
    auto panel = showPanelFor(shown.node, shown.project);
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    auto *row = panel->findChild<SelectCertificateView *>();
    ASSERT_NE(row, nullptr);
    QTest::keyClicks(row->passPhraseField(), QStringLiteral("pw"));
    EXPECT_EQ(options->stringValue(ExampleNodeProperties::passphraseKey), QStringLiteral("pw"));
    // The row itself only hands over text. The secure flag comes from binding the passphrase as a
    // secret.
    EXPECT_TRUE(options->isSecure(ExampleNodeProperties::passphraseKey));

    QTest::mouseClick(row->clearButton(), Qt::LeftButton);
    // Clearing leaves both options present with an empty string: a missing option would give
    // nullopt, which doesn't equal QString().
    EXPECT_EQ(options->stringValue(ExampleNodeProperties::certificateKey), QString());
    EXPECT_EQ(options->stringValue(ExampleNodeProperties::passphraseKey), QString());
    // Two keystrokes of "pw" make two edits, and clearing makes two more, as it empties both the
    // path and the passphrase.
    EXPECT_EQ(edited.count(), 4);
}
