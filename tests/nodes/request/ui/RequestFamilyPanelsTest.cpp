// The Auth, Sign and Form panels: every control writes its key at once, popups swap their
// sub-panels without losing the others' settings, and secrets are masked and stored secure.
#include "PanelTestSupport.h"

#include "tests/nodes/request/RequestTestSupport.h"
#include "tests/panels/Clicks.h"
#include "tests/support/ScreenGrab.h"

#include "graph/NodeFactory.h"
#include "graph/Notifications.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/FormNode.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/SignNode.h"
#include "nodes/request/ui/AuthController.h"
#include "nodes/request/ui/AuthNodeProperties.h"
#include "nodes/request/ui/FormNodeProperties.h"
#include "nodes/request/ui/OAuth1SignerProperties.h"
#include "nodes/request/ui/PrivateKeyField.h"
#include "nodes/request/ui/RequestPanels.h"
#include "nodes/request/ui/SignNodeProperties.h"
#include "panels/UlvoTextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Shows one panel at a time for a node in its own project and finds controls by object name, which
// for a text field is also its option key. Widget pointers taken from the panel are good only
// until show replaces it or a popup swaps the sub-panel they sit in.
class FamilyPanelTest : public ::testing::Test
{
protected:
    // Both registries must be filled before add makes a node and show asks for its panel.
    static void SetUpTestSuite()
    {
        registerRequestNodeKinds();
        registerRequestPanels();
    }

    // A wrong type is reported with EXPECT, so the call still goes on to insert and return the
    // null pointer; the template argument and the node type have to agree.
    template <typename N> std::shared_ptr<N> add(NodeType type)
    {
        auto node = std::dynamic_pointer_cast<N>(NodeFactory::makeNode(type));
        EXPECT_TRUE(node);
        project->insert(node);
        return node;
    }
    void show(const std::shared_ptr<Node> &node) { panel = showPanelFor(node, project); }
    // Gives null when no child has that name and type, which the tests also use to show that a
    // sub-panel is gone.
    template <typename W> W *find(const QString &name) const { return panel->findChild<W *>(name); }

    // Picks an item of a popup with the keyboard, as a user does.
    static void pick(QComboBox *popUp, int index)
    {
        // Home goes to the first item and each Down moves one further, so index 2 passes items 0
        // and 1 on the way. Those are chosen for a moment too, and their sub-panels may come and
        // go. An index of -1 leaves the first item chosen.
        popUp->setFocus();
        QTest::keyClick(popUp, Qt::Key_Home);
        for (int step = 0; step < index; ++step)
            QTest::keyClick(popUp, Qt::Key_Down);
    }
    // A sub-panel put into a shown panel appears once the layout has run.
    void waitShown(const QString &name) const
    {
        // A timeout fails the test but returns only from this helper, so the caller goes on.
        QTRY_VERIFY(find<QWidget>(name) && find<QWidget>(name)->isVisible());
    }
    // Keys go in at the cursor and nothing is cleared first, so callers that compare the whole
    // text need an empty field.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_TRUE(field) << key.toStdString();
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // A field row: the key, what is typed, whether it is stored secure.
    struct Field
    {
        // Serves both as the option key and as the object name of the field.
        QString key;
        // Expected both of the stored value and of the field that shows it.
        bool secure;
    };
    // Types into the fields one after another and checks the store right after each, without a
    // commit. The fields must be in the sub-panel on show and empty at the start.
    void typeEachField(const std::shared_ptr<OptionHolder> &options, const QList<Field> &fields)
    {
        for (const Field &field : fields) {
            // The text is made from the last part of the key, so "auth.options.basic.username"
            // gives " v:username". It differs between the fields of a sub-panel, which exposes a
            // value stored under a neighbour's key, and the leading space shows that nothing is
            // trimmed.
            const QString text = QStringLiteral(" v:") + field.key.section(QLatin1Char('.'), -1);
            type(field.key, text);
            EXPECT_EQ(options->stringValue(field.key), text) << field.key.toStdString();
            EXPECT_EQ(options->isSecure(field.key), field.secure) << field.key.toStdString();
            auto *shown = find<UlvoTextField>(field.key);
            // The comparison works both ways: a secure field must hide its text, and a plain one
            // must not.
            EXPECT_EQ(shown->echoMode() == QLineEdit::Password, field.secure)
                << field.key.toStdString();
            // The reveal button belongs to secure fields only.
            EXPECT_EQ(shown->revealButton()->isVisible(), field.secure) << field.key.toStdString();
        }
    }

    // Declared before the panel so that it is destroyed after it.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::unique_ptr<InspectableController> panel;
};

} // namespace

// Goes through Basic, Digest and Bearer and back to Basic. The three schemes share one option
// holder under separate keys, which is why switching loses nothing.
TEST_F(FamilyPanelTest, AuthSchemesWriteTheirKeysAndKeepEachOthers)
{
    auto node = add<AuthNode>(NodeType::Auth);
    show(node);
    // This is a shared pointer to the node's own options, so what the panel writes later can be
    // read through it without fetching the property again.
    const auto options = node->authProperty()->value().optionHolder;
    auto *scheme = find<QComboBox>(QStringLiteral("authSchemePopUp"));
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->currentText(), QStringLiteral("Basic"));
    auto *encoding = find<QComboBox>(QStringLiteral("encodingPopUp"));
    // Nothing is stored yet, so this is the default the popup shows.
    EXPECT_EQ(encoding->currentText(), QStringLiteral("utf-8"));
    grabToScreens(panel.get(), QStringLiteral("auth-panel-basic"));

    typeEachField(options, {{QStringLiteral("auth.options.basic.username"), false},
                            {QStringLiteral("auth.options.basic.password"), true}});
    // Looked up by its text, so the test does not depend on the item's place. A missing text gives
    // -1 and would leave the first item chosen, which the next check would catch unless that item
    // is the one expected.
    pick(encoding, int(encoding->findText(QStringLiteral("iso-8859-1"))));
    // Encodings are stored as their raw number in decimal text, not as the name shown or the
    // item's place.
    EXPECT_EQ(options->stringValue(QStringLiteral("auth.options.basic.encoding")),
              QString::number(StringEncoding::isoLatin1.rawValue()));

    pick(scheme, 1);
    // The chosen scheme lives in the property next to the options, not among them.
    EXPECT_EQ(node->authProperty()->value().selectedScheme, AuthType::Digest);
    waitShown(QStringLiteral("digestAuthController"));
    // The old sub-panel is gone from the panel, not merely hidden, so names used by several
    // sub-panels find the one on show.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("basicAuthController")));
    typeEachField(options, {{QStringLiteral("auth.options.digest.username"), false},
                            {QStringLiteral("auth.options.digest.password"), true},
                            {QStringLiteral("auth.options.digest.realm"), false},
                            {QStringLiteral("auth.options.digest.qop"), false},
                            {QStringLiteral("auth.options.digest.nonce"), false},
                            {QStringLiteral("auth.options.digest.nonceCount"), false},
                            {QStringLiteral("auth.options.digest.cnonce"), false},
                            {QStringLiteral("auth.options.digest.opaque"), false}});
    // The algorithm is stored as the item's place in decimal text, so item 4 becomes "4";
    // reordering the popup would change what stored values mean.
    pick(find<QComboBox>(QStringLiteral("algorithmPopUp")), 4);
    EXPECT_EQ(options->stringValue(QStringLiteral("auth.options.difest.algo")),
              QStringLiteral("4"));
    grabToScreens(panel.get(), QStringLiteral("auth-panel-digest"));

    pick(scheme, 2);
    EXPECT_EQ(node->authProperty()->value().selectedScheme, AuthType::BearerToken);
    waitShown(QStringLiteral("bearerTokenAuthController"));
    // The token is the scheme's only field in this list and is secret.
    typeEachField(options, {{QStringLiteral("auth.options.bearer.token"), true}});

    // Back to Basic: its fields show what was typed before; Digest's values are all kept.
    pick(scheme, 0);
    waitShown(QStringLiteral("basicAuthController"));
    // The Basic sub-panel was taken out earlier, so this text has been read back from the options.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("auth.options.basic.username"))->text(),
              QStringLiteral(" v:username"));
    EXPECT_EQ(options->stringValue(QStringLiteral("auth.options.digest.opaque")),
              QStringLiteral(" v:opaque"));
}

// A popup that falls back to a default must not write that default over a stored value it does not
// know, or merely looking at a node would change the document.
TEST_F(FamilyPanelTest, UnknownStoredChoicesShowADefaultAndStayStored)
{
    auto node = add<AuthNode>(NodeType::Auth);
    const auto options = node->authProperty()->value().optionHolder;
    // Both values match no item and are set before the panel is shown, so the popups meet them on
    // first load.
    options->setString(QStringLiteral("123456"), QStringLiteral("auth.options.basic.encoding"));
    options->setString(QStringLiteral("7"), QStringLiteral("auth.options.difest.algo"));
    // A copy by value, which later writes to the holder do not change.
    const QMap<QString, QByteArray> before = options->holder();
    show(node);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("encodingPopUp"))->currentText(),
              QStringLiteral("utf-8"));
    // Switching to Digest loads the second unknown value. It changes the selected scheme but must
    // leave the options as they are.
    pick(find<QComboBox>(QStringLiteral("authSchemePopUp")), 1);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("algorithmPopUp"))->currentText(),
              QStringLiteral("MD5"));
    // Committing and destroying the panel are both included, since either could be a moment for a
    // late write.
    panel->commitEdits();
    panel.reset();
    EXPECT_EQ(options->holder(), before) << "showing a panel writes no option";

    // A stored secret keeps its flags: the user turned secure off before.
    options->setString(QStringLiteral("visible"), QStringLiteral("auth.options.digest.password"));
    // The flags are replaced as a whole, so with variable alone in the list the password is no
    // longer secure.
    options->setFlags({OptionFlag::variable}, QStringLiteral("auth.options.digest.password"));
    // The node still has Digest selected from the pick above, so its password field is there
    // without choosing the scheme again.
    show(node);
    auto *password = find<UlvoTextField>(QStringLiteral("auth.options.digest.password"));
    // The stored flags win over the field's usual secrecy: the same key is secure in the test
    // above, where nothing was stored before.
    EXPECT_FALSE(password->isSecure());
    EXPECT_EQ(password->text(), QStringLiteral("visible"));

    // The Hawk signer reads any number but 0 as SHA-256: the popup shows what a run uses.
    auto signer = add<SignNode>(NodeType::Signer);
    const auto signerOptions = signer->signerProperty()->value().optionHolder;
    const QString hawkAlgorithm = QStringLiteral("signer.options.hawk.algorithm");
    // 5 is not the place of an item. Falling back to the first one would be wrong here, so the
    // popup must show item 1.
    signerOptions->setString(QStringLiteral("5"), hawkAlgorithm);
    show(signer);
    // A new signer node starts on OAuth 1, so Hawk has to be chosen before its popup exists.
    pick(find<QComboBox>(QStringLiteral("signerPopUp")), 1);
    waitShown(QStringLiteral("hawkSignerProperties"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("algorithmPopUp"))->currentText(),
              QStringLiteral("SHA-256"));
    // Shown as SHA-256 but still stored as 5: the display does not correct the value.
    EXPECT_EQ(signerOptions->stringValue(hawkAlgorithm), QStringLiteral("5"));
}

// Visits OAuth 1, Hawk and AWS and returns to OAuth 1, checking at each stop what is stored and at
// the end that nothing was lost on the way.
TEST_F(FamilyPanelTest, SignersWriteTheirKeysAndKeepEachOthers)
{
    auto node = add<SignNode>(NodeType::Signer);
    show(node);
    const auto options = node->signerProperty()->value().optionHolder;
    auto *signer = find<QComboBox>(QStringLiteral("signerPopUp"));
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->currentText(), QStringLiteral("OAuth 1"));
    auto *oauth = find<OAuth1SignerProperties>(QStringLiteral("oauth1SignerProperties"));
    ASSERT_TRUE(oauth);
    EXPECT_FALSE(oauth->keyInputTextField()->isVisible()) << "the key row is for RSA-SHA1";
    // The version field takes text like the others, but its flags cannot be changed.
    EXPECT_FALSE(find<UlvoTextField>(QStringLiteral("signer.options.oauth1.version"))
                     ->isFlagToggleEnabled());
    // Both secrets are expected to be sealed, while the consumer key and the token are stored
    // plain.
    typeEachField(options, {{QStringLiteral("signer.options.oauth1.consumerkey"), false},
                            {QStringLiteral("signer.options.oauth1.consumerSecret"), true},
                            {QStringLiteral("signer.options.oauth1.oauthToken"), false},
                            {QStringLiteral("signer.options.oauth1.oauthTokenSecret"), true},
                            {QStringLiteral("signer.options.oauth1.callback"), false},
                            {QStringLiteral("signer.options.oauth1.verifier"), false},
                            {QStringLiteral("signer.options.oauth1.timestamp"), false},
                            {QStringLiteral("signer.options.oauth1.oauth1Nonce"), false},
                            {QStringLiteral("signer.options.oauth1.version"), false},
                            {QStringLiteral("signer.options.oauth1.realm"), false}});
    // Ticking a box is stored as the text "1" under the key that is also the box's object name.
    for (const char *key : {"signer.options.oauth1.includeEmptyParameters",
                            "signer.options.oauth1.includeBodyHash"}) {
        clickCheckBox(find<QCheckBox>(QString::fromLatin1(key)));
        EXPECT_EQ(options->stringValue(QString::fromLatin1(key)), QStringLiteral("1")) << key;
    }

    // RSA-SHA1 shows the key, open for typing; each edit is stored, sealed, exactly as typed.
    pick(oauth->methodPopUp(), 3);
    // The method is stored as the item's place, so RSA-SHA1, the item at 3, becomes "3". The same
    // choice makes the key row appear.
    EXPECT_EQ(options->stringValue(QStringLiteral("signer.options.oauth1.method")),
              QStringLiteral("3"));
    PrivateKeyField *key = oauth->keyInputTextField();
    ASSERT_TRUE(key->isVisible());
    ASSERT_TRUE(key->editor()->isVisible());
    // The key editor takes several lines, so it is typed into directly; the type helper looks for
    // a single-line field.
    key->editor()->setFocus();
    QTest::keyClicks(key->editor(), QStringLiteral("  -----BEGIN"));
    QTest::keyClick(key->editor(), Qt::Key_Return);
    // The two leading spaces and the final line break must survive, since Return is stored as a
    // newline and nothing is trimmed.
    EXPECT_EQ(options->stringValue(QStringLiteral("signer.options.oauth1.privateKey")),
              QStringLiteral("  -----BEGIN\n"));
    EXPECT_TRUE(options->isSecure(QStringLiteral("signer.options.oauth1.privateKey")));
    grabToScreens(panel.get(), QStringLiteral("sign-panel-oauth1"));

    pick(signer, 1);
    // Picking the signer is written to the property at once, before the new sub-panel has been
    // laid out.
    EXPECT_EQ(node->signerProperty()->value().selectedSigner, SignerType::Hawk);
    waitShown(QStringLiteral("hawkSignerProperties"));
    typeEachField(options, {{QStringLiteral("signer.options.hawk.authId"), false},
                            {QStringLiteral("signer.options.hawk.authKey"), true},
                            {QStringLiteral("signer.options.hawk.user"), false},
                            {QStringLiteral("signer.options.hawk.nonce"), false},
                            {QStringLiteral("signer.options.hawk.ext"), false},
                            {QStringLiteral("signer.options.hawk.app"), false},
                            {QStringLiteral("signer.options.hawk.dlg"), false},
                            {QStringLiteral("signer.options.hawk.timestamp"), false}});
    // Digest has a popup of the same name, but that belongs to another panel, so the lookup finds
    // Hawk's. Item 1 is stored as "1".
    pick(find<QComboBox>(QStringLiteral("algorithmPopUp")), 1);
    EXPECT_EQ(options->stringValue(QStringLiteral("signer.options.hawk.algorithm")),
              QStringLiteral("1"));
    clickCheckBox(find<QCheckBox>(QStringLiteral("signer.options.hawk.includePayloadHash")));
    EXPECT_EQ(options->stringValue(QStringLiteral("signer.options.hawk.includePayloadHash")),
              QStringLiteral("1"));

    pick(signer, 2);
    EXPECT_EQ(node->signerProperty()->value().selectedSigner, SignerType::AWS);
    waitShown(QStringLiteral("awsSignerProperties"));
    // The region is only a hint in an empty field, so typing below starts from nothing and stores
    // just what is typed.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("signer.options.aws.region"))->placeholderText(),
              QStringLiteral("us-east-1"));
    // The session token is sealed like the secret key; the access key is not.
    typeEachField(options, {{QStringLiteral("signer.options.aws.accessKey"), false},
                            {QStringLiteral("signer.options.aws.secretKey"), true},
                            {QStringLiteral("signer.options.aws.region"), false},
                            {QStringLiteral("signer.options.aws.serviceName"), false},
                            {QStringLiteral("signer.options.aws.sessionToken"), true}});
    grabToScreens(panel.get(), QStringLiteral("sign-panel-aws"));

    // OAuth 1 again: everything typed before is still there, the stored key masked.
    pick(signer, 0);
    waitShown(QStringLiteral("oauth1SignerProperties"));
    // Looked up again because the sub-panel has been swapped since, and the earlier pointer must
    // not be used.
    oauth = find<OAuth1SignerProperties>(QStringLiteral("oauth1SignerProperties"));
    ASSERT_TRUE(oauth);
    // The key row is back without picking the method again, since RSA-SHA1 was read from the
    // options.
    EXPECT_TRUE(oauth->keyInputTextField()->isVisible());
    // While the key was being entered the editor was open; a key loaded from the store starts
    // closed and needs the reveal button.
    EXPECT_FALSE(oauth->keyInputTextField()->isRevealed());
    EXPECT_FALSE(oauth->keyInputTextField()->editor()->isVisible());
    QTest::mouseClick(oauth->keyInputTextField()->revealButton(), Qt::LeftButton);
    // Revealing shows the stored text unchanged, with its spaces and line break.
    EXPECT_EQ(oauth->keyInputTextField()->editor()->toPlainText(),
              QStringLiteral("  -----BEGIN\n"));
    EXPECT_EQ(options->stringValue(QStringLiteral("signer.options.aws.region")),
              QStringLiteral(" v:region"));
}

// The line below the popup tells which type Auto comes to at the moment, so it is visible only
// while Auto is chosen.
TEST_F(FamilyPanelTest, FormTypeAndTheInferredLine)
{
    auto node = add<FormNode>(NodeType::Form);
    show(node);
    auto *type = find<QComboBox>(QStringLiteral("formTypePopUp"));
    auto *inferred = find<QLabel>(QStringLiteral("inferredInfo"));
    EXPECT_EQ(type->currentText(), QStringLiteral("Auto"));
    // Without any linked input the form is taken as url-encoded.
    EXPECT_EQ(inferred->text(), QStringLiteral("Currently: x-www-form-urlencoded"));
    EXPECT_TRUE(inferred->isVisible());
    grabToScreens(panel.get(), QStringLiteral("form-panel"));

    // The items at 2 and 3 are plain text and Auto. The second pick shows that the line comes back
    // after being hidden.
    pick(type, 2);
    EXPECT_EQ(node->formProperty()->value().formType, FormType::TextPlain);
    EXPECT_FALSE(inferred->isVisible());
    pick(type, 3);
    EXPECT_EQ(node->formProperty()->value().formType, FormType::Inferred);
    EXPECT_TRUE(inferred->isVisible());

    // An enabled file source makes it multipart once the canvas says nodes changed.
    auto files = Node::make<SourceNode>();
    // The source joins the project before the link that refers to it is added.
    project->insert(files);
    link(*project, files->output(PortMessageType::File),
         portOf(*node, PortType::File, PortDirection::input));
    // The link alone is not announced here, so the label is read only after this signal. There is
    // no wait, so the panel has to work the type out again while the signal is being emitted.
    emit Notifications::shared().enableStateChanged();
    EXPECT_EQ(inferred->text(), QStringLiteral("Currently: multipart/form-data"));
}
