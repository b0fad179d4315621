// The Generator, Hash, Encoder, Regex and Tidy panels driven as a user drives them: every control
// stores what it shows and reports the edit, showing a panel writes nothing, and a run started
// while a panel is open uses what was typed.
#include "TransformPanelFixture.h"

#include "tests/core/TestSecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include "documents/UlvoDocument.h"
#include "graph/Link.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "nodes/transform/EncoderNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/RegexNode.h"
#include "nodes/transform/TidyNode.h"
#include "nodes/transform/ui/DateGeneratorController.h"
#include "nodes/transform/ui/GeneratorNodeProperties.h"
#include "nodes/transform/ui/HashNodeProperties.h"
#include "nodes/transform/ui/NumberGeneratorController.h"
#include "nodes/transform/ui/RegexNodeProperties.h"
#include "nodes/transform/ui/WrappingSampleView.h"
#include "panels/UlvoTextField.h"
#include "records/DocumentPayload.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimeZone>
#include <QWheelEvent>

#include <functional>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Compares the widgets on screen with the property value stored in the node and, for runs, with
// the text the node posts. The readers below cast to a node class without a check, so the caller
// must pass a node of the matching kind. A test usually writes a value into the node, calls show,
// which builds a new panel with a new edit spy, acts on the widgets and then reads the node again.
// Before a run or a save check it calls commitEdits, because some fields finish their edit just
// there. Two tests replace the fixture's project, and both do so before show.
Generator generatorOf(const Node &node)
{
    return static_cast<const GeneratorNode &>(node).generatorProperty()->value().generator;
}
// A stored generator of another type is recorded as a failure and a default G is returned. The
// test can then go on to its other checks, where std::get would have thrown.
template <typename G> G storedGenerator(const Node &node)
{
    const Generator generator = generatorOf(node);
    EXPECT_TRUE(std::holds_alternative<G>(generator));
    return std::holds_alternative<G>(generator) ? std::get<G>(generator) : G();
}
// Replaces the whole property value without going through a panel. Call it before show, so that
// the panel is built from this value.
void storeGenerator(Node &node, const Generator &generator)
{
    static_cast<GeneratorNode &>(node).generatorProperty()->setValue({generator});
}
// To change a setting, the tests alter the returned value and hand it back through setValue.
HashPropertyWrapper hashOf(const Node &node)
{
    return static_cast<const HashNode &>(node).hashProperty()->value();
}
EncoderPropertyWrapper encoderOf(const Node &node)
{
    return static_cast<const EncoderNode &>(node).encoderProperty()->value();
}
RegexPropertyWrapper regexOf(const Node &node)
{
    return static_cast<const RegexNode &>(node).regexProperty()->value();
}

// Runs the project on this thread; the issues it reported.
QStringList runProject(const std::shared_ptr<Project> &project)
{
    // Keeps just the text of each issue and ignores its level, node and details. A warning
    // therefore counts as much as an error when a test expects an empty list.
    struct Issues : RunDelegate
    {
        QStringList messages;
        void printIssue(const QString &message, ErrorLevel, const std::shared_ptr<Node> &,
                        const std::optional<IssueDetails> &) override
        {
            messages.append(message);
        }
    };
    auto issues = std::make_shared<Issues>();
    // A run can succeed and still have reported issues, so success is checked here and the
    // messages go back to the caller.
    EXPECT_TRUE(ProjectRunner(project, issues).run().ok());
    return issues->messages;
}

// Reads what the node left on its output, so it is meaningful only after a run. With no message,
// or a payload that is no document, the result is an empty string; with several, the count check
// fails and the first one is used.
QString postedText(const Project &project, const Node &node)
{
    const QList<Message> posted = project.messages(node, PortDirection::output);
    EXPECT_EQ(posted.size(), 1);
    const auto document =
        posted.isEmpty() ? nullptr
                         : std::dynamic_pointer_cast<const DocumentPayload>(posted.first().payload);
    return document ? document->data().body : QString();
}

// 2021-01-01T00:00:00Z, shown in Berlin as en_US, not now.
DateGenerator fixedNewYear()
{
    DateGenerator generator;
    generator.useNow = false;
    // The generator counts seconds from 2001 and the literal counts from 1970. The offset is
    // 978307200, so 1609459200 becomes 631152000.
    generator.date = 1609459200.0 - kSecondsFrom1970To2001;
    generator.timeZone = QStringLiteral("Europe/Berlin");
    generator.locale = QStringLiteral("en_US");
    return generator;
}

class TransformPanelsTest : public TransformPanelFixture
{
protected:
    // Walks the menu as a user does: button, submenu, item. Each clickItem waits for its menu to
    // be visible, and the submenu is found by an object name made of its title and " Menu". The
    // cast is unchecked, so a hash panel must be shown.
    void chooseAlgorithm(const QString &submenu, const QString &title)
    {
        auto *hash = static_cast<HashNodeProperties *>(panel.get());
        QTest::mouseClick(hash->algorithmPopUp(), Qt::LeftButton);
        clickItem(hash->algorithmMenu(), submenu);
        clickItem(hash->algorithmMenu()->findChild<QMenu *>(submenu + QStringLiteral(" Menu")),
                  title);
        // Waits for the whole menu to close, so the next step does not click into an open popup.
        QTRY_VERIFY(!hash->algorithmMenu()->isVisible());
    }
    // Looked up on each call, because picking another generator type replaces the controller.
    // Gives null while a type other than date is shown.
    DateGeneratorController *dateController() const
    {
        return find<DateGeneratorController>(QStringLiteral("dateGeneratorController"));
    }
};

} // namespace

TEST_F(TransformPanelsTest, EveryControlStoresWhatItShowsAndReportsTheEdit)
{
    // One control under test. prepare writes the starting value before the panel is built, drive
    // acts on the widgets, and check compares the node with what the panel shows.
    struct Row
    {
        const char *name;
        NodeType type;
        std::function<void(Node &)> prepare;
        std::function<void()> drive;
        std::function<void(const Node &)> check;
    };
    const auto none = [](Node &) {};
    // The date picker is hidden while Now is on, so rows that need a fixed date start with it off.
    const auto nowOff = [](Node &node) {
        DateGenerator generator = fixedNewYear();
        storeGenerator(node, generator);
    };
    // The key field is shown for the HMAC algorithms, so the node is given one before the panel
    // opens.
    const auto asHmac = [](Node &node) {
        HashPropertyWrapper settings = hashOf(node);
        settings.algorithm = HashAglorithm::HMACSHA256;
        static_cast<HashNode &>(node).hashProperty()->setValue(settings);
    };
    // Returns a prepare function that holds its own copy of the generator, since it runs long
    // after this call has returned.
    const auto generatorOfType = [](Generator generator) {
        return [generator](Node &node) { storeGenerator(node, generator); };
    };
    // The functions capture by reference and look up their widgets when they are called. No panel
    // exists while this list is being built, and each row gets a new one, so a widget pointer
    // taken here would be of no use.
    const QList<Row> rows = {
        {"generator type", NodeType::Generator, none,
         [&] { pick(find<QComboBox>(QStringLiteral("generatorPopUp")), 4); },
         [&](const Node &node) {
             EXPECT_EQ(generatorType(generatorOf(node)), GeneratorType::UUID);
             // Exactly one controller may remain, which shows that the date controls went away
             // when the UUID ones came.
             EXPECT_EQ(panel->findChildren<GeneratorController *>().size(), 1);
             EXPECT_TRUE(find<WrappingSampleView>(QStringLiteral("uuidSample")));
         }},
        {"date Now", NodeType::Generator, none,
         [&] { clickCheckBox(dateController()->nowCheckbox()); },
         [&](const Node &node) {
             EXPECT_FALSE(storedGenerator<DateGenerator>(node).useNow);
             QTRY_VERIFY(dateController()->datePicker()->isVisible());
         }},
        {"date picker", NodeType::Generator, nowOff,
         [&] {
             QDateTimeEdit *picker = dateController()->datePicker();
             picker->setFocus();
             // Up steps whichever section of the picker is current. The check therefore does not
             // expect a particular date, just a changed one that agrees with the picker.
             QTest::keyClick(picker, Qt::Key_Up);
         },
         [&](const Node &node) {
             const double stored = storedGenerator<DateGenerator>(node).date;
             EXPECT_NE(stored, fixedNewYear().date);
             // The picker counts from 1970 and the node from 2001, so the offset is taken off
             // before the two are compared.
             EXPECT_DOUBLE_EQ(
                 stored, double(dateController()->datePicker()->dateTime().toSecsSinceEpoch()) -
                             kSecondsFrom1970To2001);
         }},
        {"date style", NodeType::Generator, none,
         [&] {
             QTest::mouseClick(dateController()->styleButton(DateFormatStyle::TimeStamp),
                               Qt::LeftButton);
         },
         [&](const Node &node) {
             EXPECT_EQ(storedGenerator<DateGenerator>(node).style, DateFormatStyle::TimeStamp);
             // A timestamp has no use for pattern, zone or locale, so those rows must be hidden.
             EXPECT_FALSE(dateController()->formatRowsShown());
         }},
        {"date time zone, then Local", NodeType::Generator, nowOff,
         [&] {
             QComboBox *zones = dateController()->timeZonePopUp();
             zones->setFocus();
             QTest::keyClick(zones, Qt::Key_End);
             // The first half of this row is checked inside drive, before Home overwrites it. The
             // item's data holds the zone's identifier, while its title carries more text.
             EXPECT_EQ(storedGenerator<DateGenerator>(*panelNode()).timeZone,
                       zones->itemData(zones->count() - 1).toString());
             QTest::keyClick(zones, Qt::Key_Home);
             EXPECT_EQ(zones->currentText(), QStringLiteral("Local"));
         },
         [&](const Node &node) {
             // Local is a title and not a stored value: the node gets the identifier of the
             // system's zone.
             EXPECT_EQ(storedGenerator<DateGenerator>(node).timeZone,
                       QString::fromUtf8(QTimeZone::systemTimeZoneId()));
         }},
        {"date locale", NodeType::Generator, none,
         [&] {
             QComboBox *locales = dateController()->localePopUp();
             locales->setFocus();
             QTest::keyClick(locales, Qt::Key_End);
         },
         [&](const Node &node) {
             EXPECT_EQ(storedGenerator<DateGenerator>(node).locale,
                       DateGeneratorController::localeIdentifiers().constLast());
         }},
        {"date preset", NodeType::Generator, none,
         [&] {
             // The default pattern already gives an ISO 8601 date, so another one is typed first.
             // Otherwise choosing the preset would change nothing and the row would prove nothing.
             retype(dateController()->formatField(), QStringLiteral("yy"));
             QTest::mouseClick(dateController()->presetButton(), Qt::LeftButton);
             clickItem(dateController()->presetMenu(), QStringLiteral("ISO8601"));
         },
         [&](const Node &node) {
             const QString iso = QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ");
             EXPECT_EQ(storedGenerator<DateGenerator>(node).dateFormatPattern, iso);
             EXPECT_EQ(dateController()->formatField()->text(), iso);
         }},
        {"number bounds", NodeType::Generator, generatorOfType(NumberGenerator()),
         [&] {
             retype(find<QLineEdit>(QStringLiteral("minNumberField")), QStringLiteral("-3"));
             retype(find<QLineEdit>(QStringLiteral("maxNumberField")), QStringLiteral("3"));
         },
         [&](const Node &node) {
             const auto number = storedGenerator<NumberGenerator>(node);
             EXPECT_EQ(number.min, -3);
             EXPECT_EQ(number.max, 3);
         }},
        {"nonce length", NodeType::Generator,
         generatorOfType(NonceGenerator{32, NonceEncoding::Hex}),
         [&] { retype(find<QLineEdit>(QStringLiteral("lengthField")), QStringLiteral("7")); },
         [&](const Node &node) {
             const auto nonce = storedGenerator<NonceGenerator>(node);
             // 7 replaces the starting length of 32. The Hex encoding must survive, which shows
             // that editing one field does not reset the other.
             EXPECT_EQ(nonce.length, 7);
             EXPECT_EQ(nonce.encoding, NonceEncoding::Hex);
         }},
        {"PKCE method and output", NodeType::Generator, generatorOfType(PKCEGenerator()),
         [&] {
             pick(find<QComboBox>(QStringLiteral("codeChallengePopUp")), 1);
             pick(find<QComboBox>(QStringLiteral("outputPopUp")), 0);
         },
         [&](const Node &node) {
             const auto pkce = storedGenerator<PKCEGenerator>(node);
             EXPECT_EQ(pkce.codeChallengeMethod, PKCEGeneratorCodeChallengeMethod::Plain);
             EXPECT_EQ(pkce.outputFormat, PKCEGeneratorOutputFormat::JSON);
         }},
        {"tidy output", NodeType::Tidy, none,
         [&] { pick(find<QComboBox>(QStringLiteral("outputPopUp")), 2); },
         [&](const Node &node) {
             // Looks at the encoded JSON, so this row also pins the number under which item 2 is
             // saved.
             const auto stored = static_cast<const TidyNode &>(node).tidyProperty()->encodedValue();
             EXPECT_TRUE(stored->contains(QStringLiteral("\"outputType\":2")))
                 << stored->toStdString();
         }},
        {"hash algorithm", NodeType::Hash, none,
         [&] { chooseAlgorithm(QStringLiteral("HMAC"), QStringLiteral("HMACSHA256")); },
         [&](const Node &node) {
             EXPECT_EQ(hashOf(node).algorithm, HashAglorithm::HMACSHA256);
             auto *hash = static_cast<HashNodeProperties *>(panel.get());
             EXPECT_EQ(hash->algorithmPopUp()->currentText(), QStringLiteral("HMACSHA256"));
             QTRY_VERIFY(hash->keyField()->isVisible());
         }},
        {"hash key", NodeType::Hash, asHmac,
         [&] {
             auto *key = find<QLineEdit>(HashPropertyWrapper::secretKeyOption);
             key->setFocus();
             QTest::keyClicks(key, QStringLiteral("Jefe"));
         },
         [&](const Node &node) {
             const HashPropertyWrapper settings = hashOf(node);
             // The key is more than masked on screen: it is held as a secure option, which is what
             // gets it sealed in a saved file.
             EXPECT_EQ(settings.secretKey(), QStringLiteral("Jefe"));
             EXPECT_TRUE(settings.options->isSecure(HashPropertyWrapper::secretKeyOption));
             EXPECT_EQ(static_cast<HashNodeProperties *>(panel.get())->keyField()->echoMode(),
                       QLineEdit::Password);
         }},
        {"hash encoding and case", NodeType::Hash, none,
         [&] {
             auto *hash = static_cast<HashNodeProperties *>(panel.get());
             // Item 1 is Hex, the encoding for which the upper case box is shown. The wait is
             // needed before the box can be clicked.
             pick(hash->encodingPopUp(), 1);
             QTRY_VERIFY(hash->uppercaseCheckbox()->isVisible());
             clickCheckBox(hash->uppercaseCheckbox());
         },
         [&](const Node &node) {
             EXPECT_EQ(hashOf(node).encodingMode, EncodingMode::Hex);
             EXPECT_TRUE(hashOf(node).uppercase);
         }},
        {"encoder hexadecimal upper case", NodeType::Encoder, none,
         [&] {
             pick(find<QComboBox>(QStringLiteral("encodingPopUp")), 1);
             // The box does not exist until Hex is chosen. Its presence is tested before its
             // visibility, and the pointer is fetched after the wait.
             QTRY_VERIFY(find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey) &&
                         find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey)->isVisible());
             auto *box = find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey);
             EXPECT_EQ(box->text(), QStringLiteral("Uppercase"));
             EXPECT_FALSE(box->isChecked());
             clickCheckBox(box);
         },
         [&](const Node &node) {
             EXPECT_EQ(encoderOf(node).encodingMode, EncodingMode::Hex);
             // Encoder options are kept as strings, so a ticked box is stored as "1" and a cleared
             // one as "0".
             EXPECT_EQ(
                 encoderOf(node).options->stringValue(EncoderPropertyWrapper::upperCaseHexKey),
                 QStringLiteral("1"));
         }},
        {"encoder URL colon", NodeType::Encoder, none,
         [&] {
             pick(find<QComboBox>(QStringLiteral("encodingPopUp")), 2);
             QTRY_VERIFY(find<QCheckBox>(EncoderPropertyWrapper::urlEncodeColonKey) &&
                         find<QCheckBox>(EncoderPropertyWrapper::urlEncodeColonKey)->isVisible());
             auto *box = find<QCheckBox>(EncoderPropertyWrapper::urlEncodeColonKey);
             EXPECT_EQ(box->text(), QStringLiteral("Encode colon (:) character"));
             // This option starts ticked, unlike the upper case one, so the click turns it off and
             // "0" is expected.
             EXPECT_TRUE(box->isChecked());
             clickCheckBox(box);
         },
         [&](const Node &node) {
             EXPECT_EQ(encoderOf(node).encodingMode, EncodingMode::URLEncoded);
             EXPECT_EQ(
                 encoderOf(node).options->stringValue(EncoderPropertyWrapper::urlEncodeColonKey),
                 QStringLiteral("0"));
         }},
        {"regex option", NodeType::Regex, none,
         [&] { clickCheckBox(find<QCheckBox>(RegexPropertyWrapper::ignoreCaseKey)); },
         [&](const Node &node) {
             const auto options = regexOf(node).options;
             // Both options start on. The click turns one off, and the other must keep its "1".
             EXPECT_EQ(options->stringValue(RegexPropertyWrapper::ignoreCaseKey),
                       QStringLiteral("0"));
             EXPECT_EQ(options->stringValue(RegexPropertyWrapper::multilineKey),
                       QStringLiteral("1"));
         }},
        {"regex pattern", NodeType::Regex, none,
         [&] {
             auto *editor = find<QPlainTextEdit>(QStringLiteral("patternEditor"));
             editor->setFocus();
             QTest::keyClicks(editor, QStringLiteral("a+"));
             // Checked inside drive to show that the pattern is stored while typing, before any
             // commit.
             EXPECT_EQ(regexOf(*panelNode()).regex.body, QStringLiteral("a+"));
         },
         [&](const Node &node) {
             const Document pattern = regexOf(node).regex;
             EXPECT_EQ(pattern.language, DocumentLang::RegEx);
             // Typing replaces the body of the pattern document. Its flags and line ending must
             // stay as a new wrapper has them.
             EXPECT_EQ(pattern.flags, RegexPropertyWrapper().regex.flags);
             EXPECT_EQ(pattern.lineEnding, RegexPropertyWrapper().regex.lineEnding);
         }},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new project for each row keeps one row's node and settings out of the next.
        project = std::make_shared<Project>();
        const std::shared_ptr<Node> node = NodeFactory::makeNode(row.type);
        ASSERT_TRUE(node);
        project->insert(node);
        row.prepare(*node);
        show(node);
        row.drive();
        // The exact number is left open, because a row may press several keys or use more than one
        // control.
        EXPECT_GT(edits->count(), 0);
        row.check(*node);
        // Drops this row's panel before the next row replaces the project it was built on.
        panel.reset();
    }
}

TEST_F(TransformPanelsTest, TheGeneratorTypeInUseKeepsItsSettingsAndAnotherShowsOnePanel)
{
    auto node = add<GeneratorNode>(NodeType::Generator);
    // Neither value is a default (those are 32 and Default), so a panel that rebuilt the generator
    // would be noticed.
    storeGenerator(*node, NonceGenerator{5, NonceEncoding::Hex});
    show(node);
    auto *popUp = find<QComboBox>(QStringLiteral("generatorPopUp"));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Nonce"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("lengthField"))->text(), QStringLiteral("5"));

    // Picked again: nothing is replaced and nothing is reported.
    popUp->setFocus();
    // Space opens the list on the current item and Return accepts it, which is how a user picks
    // the same type again.
    QTest::keyClick(popUp, Qt::Key_Space);
    QTRY_VERIFY(popUp->view()->isVisible());
    QTest::keyClick(popUp->view(), Qt::Key_Return);
    QTRY_VERIFY(!popUp->view()->isVisible());
    EXPECT_EQ(edits->count(), 0);
    EXPECT_EQ(storedGenerator<NonceGenerator>(*node).length, 5);
    EXPECT_EQ(storedGenerator<NonceGenerator>(*node).encoding, NonceEncoding::Hex);

    for (int index = 0; index < popUp->count(); ++index) {
        // pick presses Home and then Down, so the popup passes through the earlier types on its
        // way to this one. What counts is the state it ends in.
        pick(popUp, index);
        // The index is used as the enumerator, so the popup's order has to match the order of
        // GeneratorType.
        const auto type = GeneratorType(index);
        EXPECT_EQ(generatorType(generatorOf(*node)), type);
        const QList<GeneratorController *> shown = panel->findChildren<GeneratorController *>();
        // A second controller here would mean that the previous type's controls were left behind.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(generatorType(shown.first()->generator()), type);
        QTRY_VERIFY(shown.first()->isVisible());
    }
    // A type picked anew starts from its defaults.
    pick(popUp, int(GeneratorType::Nonce));
    // The 5 and Hex stored at the start are gone, because the loop replaced that generator with
    // others.
    EXPECT_EQ(storedGenerator<NonceGenerator>(*node).length, 32);
    EXPECT_EQ(storedGenerator<NonceGenerator>(*node).encoding, NonceEncoding::Default);
}

TEST_F(TransformPanelsTest, TheDatePreviewFollowsEveryKeystrokeAndTheStyleHidesUnusedRows)
{
    auto node = add<GeneratorNode>(NodeType::Generator);
    storeGenerator(*node, fixedNewYear());
    show(node);
    DateGeneratorController *date = dateController();
    ASSERT_TRUE(date);
    // The stored moment is midnight UTC, and Berlin is one hour ahead in winter, hence 01:00 and
    // +01:00.
    EXPECT_EQ(date->previewField()->fullText(), QStringLiteral("2021-01-01T01:00:00+01:00"));
    EXPECT_EQ(date->timeZonePopUp()->itemText(0), QStringLiteral("Local"));
    // Just the end of the title is compared, because other text stands in front of the zone's
    // name.
    EXPECT_TRUE(date->timeZonePopUp()->currentText().endsWith(QStringLiteral(" Europe/Berlin")));
    EXPECT_EQ(date->localePopUp()->currentText(), QStringLiteral("en_US"));
    EXPECT_TRUE(date->datePicker()->isVisible());
    // The picker starts at 1970 although the stored dates may be earlier. The saved file test uses
    // such a date.
    EXPECT_EQ(date->datePicker()->minimumDateTime().toSecsSinceEpoch(), 0);

    QLineEdit *format = date->formatField();
    retype(format, QString());
    const QString pattern = QStringLiteral("EEE, dd MMM yyyy HH:mm:ss Z");
    // One character at a time, so half-finished patterns such as "EEE, d" are previewed too. Each
    // step checks that the pattern is stored at once and that the preview equals what the
    // generator itself makes of it.
    for (const QChar character : pattern) {
        QTest::keyClicks(format, QString(character));
        const auto stored = storedGenerator<DateGenerator>(*node);
        ASSERT_EQ(stored.dateFormatPattern, format->text());
        ASSERT_EQ(date->previewField()->fullText(), stored.text(stored.date))
            << format->text().toStdString();
    }
    // The loop compares the preview with the generator's own text, so both could be wrong
    // together. This literal ties the finished pattern to a known result.
    EXPECT_EQ(date->previewField()->fullText(), QStringLiteral("Fri, 01 Jan 2021 01:00:00 +0100"));
    grabToScreens(panel.get(), QStringLiteral("generator-panel-date-fixed"));

    QTest::mouseClick(date->styleButton(DateFormatStyle::TimeStamp), Qt::LeftButton);
    // The timestamp counts from 1970 again: 631152000 stored plus 978307200.
    EXPECT_EQ(date->previewField()->fullText(), QStringLiteral("1609459200"));
    QTRY_VERIFY(date->timeZonePopUp()->isHidden() && date->presetButton()->isHidden());
    QTest::mouseClick(date->styleButton(DateFormatStyle::Formatted), Qt::LeftButton);
    QTRY_VERIFY(date->formatField()->isVisible() && date->presetButton()->isVisible());

    // The test started from a fixed date, so this click turns Now on.
    clickCheckBox(date->nowCheckbox());
    EXPECT_TRUE(storedGenerator<DateGenerator>(*node).useNow);
    QTRY_VERIFY(!date->datePicker()->isVisible());
    // Turning Now on does not erase the fixed date, which is there again when Now is turned off.
    EXPECT_EQ(storedGenerator<DateGenerator>(*node).date, fixedNewYear().date);

    // A timestamp generator opens with the rows it does not use hidden.
    DateGenerator stamp = fixedNewYear();
    stamp.style = DateFormatStyle::TimeStamp;
    storeGenerator(*node, stamp);
    // A new panel is needed here, since the value was written to the node and not through the
    // controls.
    show(node);
    EXPECT_FALSE(dateController()->formatRowsShown());
    EXPECT_TRUE(dateController()->styleButton(DateFormatStyle::TimeStamp)->isChecked());
}

// The UUID sample shows whole on one line in a panel of the usual width and breaks onto a second
// line in a narrow one rather than widening it; a copy is the sample as it is.
TEST_F(TransformPanelsTest, TheUUIDSampleShowsWholeAtEveryWidthAndCopiesAsItIs)
{
    auto node = add<GeneratorNode>(NodeType::Generator);
    storeGenerator(*node, UUIDGenerator{});
    show(node);
    auto *sample = find<WrappingSampleView>(QStringLiteral("uuidSample"));
    ASSERT_TRUE(sample);
    const QString uuid = sample->text();
    // A version 4 UUID in small letters: the third group starts with 4, and the fourth with 8, 9,
    // a or b.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(uuid)
            .hasMatch())
        << uuid.toStdString();

    // Counts the wrapped lines of the first paragraph. The break comes from the layout and not
    // from a newline in the text.
    const auto lines = [&] { return sample->document()->firstBlock().layout()->lineCount(); };
    // Whole means that nothing is scrolled away, that the laid out text fits the viewport in both
    // directions, and that the view ends inside the panel. The last part catches a view that stays
    // wide and is cut off by the panel's edge.
    const auto shownWhole = [&] {
        const QRect inPanel(sample->mapTo(panel.get(), QPoint(0, 0)), sample->size());
        const QTextLayout *text = sample->document()->firstBlock().layout();
        return sample->verticalScrollBar()->value() == 0 &&
               text->boundingRect().height() <= sample->viewport()->height() &&
               text->boundingRect().width() <= sample->viewport()->width() &&
               inPanel.right() < panel->width();
    };
    // The wide size is tried first, so the narrow one has to break a line that was whole before.
    for (const int width : {640, 290}) {
        SCOPED_TRACE(width);
        panel->resize(width, panel->height());
        // Layout follows a resize through the event loop, so the condition is polled and not
        // checked once.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return (width == 290 ? lines() > 1 : lines() == 1) && shownWhole();
        })) << lines()
            << " lines, " << sample->width() << "x" << sample->height();
        grabToScreens(panel.get(), QStringLiteral("generator-panel-uuid-%1").arg(width));
    }

    // The wheel over the broken sample leaves its first line in place.
    const QPointF centre = QRectF(sample->viewport()->rect()).center();
    QWheelEvent wheel(centre, sample->viewport()->mapToGlobal(centre), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Sent straight to the viewport, with -120 for one notch down. An ordinary text view with
    // hidden lines would scroll on this.
    QCoreApplication::sendEvent(sample->viewport(), &wheel);
    EXPECT_EQ(sample->verticalScrollBar()->value(), 0);

    // Cleared first, so that a match below can come just from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(sample->viewport(), Qt::LeftButton);
    QTest::keyClick(sample, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(sample, Qt::Key_C, Qt::ControlModifier);
    // The narrow panel still shows the sample on more than one line, yet the copy must hold no
    // line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), uuid);
    // Showing, resizing and copying are no edits.
    EXPECT_EQ(edits->count(), 0);
}

TEST_F(TransformPanelsTest, TheHashMenuMarksTheChoiceAndRowsFollowTheFamilyAndEncoding)
{
    auto node = add<HashNode>(NodeType::Hash);
    HashPropertyWrapper settings = hashOf(*node);
    // A key is stored although the algorithm does not use one yet, so the test can follow it
    // through the changes of family.
    settings.setSecretKey(QStringLiteral("kept"));
    settings.encodingMode = EncodingMode::URLEncoded;
    node->hashProperty()->setValue(settings);
    show(node);
    auto *hash = static_cast<HashNodeProperties *>(panel.get());
    EXPECT_FALSE(hash->keyRowShown());
    EXPECT_FALSE(hash->uppercaseRowShown());
    // The popup has no item for the stored encoding, so nothing is selected. Selecting some other
    // item would show a value that the node does not hold.
    EXPECT_EQ(hash->encodingPopUp()->currentIndex(), -1) << "URL encoding is not offered";

    chooseAlgorithm(QStringLiteral("HMAC"), QStringLiteral("HMACSHA1"));
    EXPECT_TRUE(hash->keyRowShown());
    QMenu *menu = hash->algorithmMenu();
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("HMACSHA1"));
    // Gives the ticked titles of one submenu. The choice must be ticked in its own family and
    // nothing in the other.
    const auto checked = [&](const QString &submenu) {
        QStringList titles;
        for (QAction *action : menu->findChild<QMenu *>(submenu)->actions()) {
            if (action->isChecked())
                titles.append(action->text());
        }
        return titles;
    };
    EXPECT_EQ(checked(QStringLiteral("HMAC Menu")), QStringList{QStringLiteral("HMACSHA1")});
    EXPECT_TRUE(checked(QStringLiteral("Digest (Hash) Menu")).isEmpty());

    // Item 0 stands for the current choice: choosing it changes nothing.
    const qsizetype editsBefore = edits->count();
    QTest::mouseClick(hash->algorithmPopUp(), Qt::LeftButton);
    clickItem(menu, QStringLiteral("HMACSHA1"));
    EXPECT_EQ(hashOf(*node).algorithm, HashAglorithm::HMACSHA1);
    EXPECT_EQ(edits->count(), editsBefore);

    chooseAlgorithm(QStringLiteral("Digest (Hash)"), QStringLiteral("SHA224"));
    EXPECT_EQ(hashOf(*node).algorithm, HashAglorithm::SHA224);
    EXPECT_FALSE(hash->keyRowShown());
    // The key outlives the switch to a digest that hides its row, so going back to HMAC does not
    // lose it.
    EXPECT_EQ(hashOf(*node).secretKey(), QStringLiteral("kept"));
    // Two algorithm changes later the encoding is still the one the popup cannot show: changing
    // one setting must not write the others.
    EXPECT_EQ(hashOf(*node).encodingMode, EncodingMode::URLEncoded);

    pick(hash->encodingPopUp(), 1);
    EXPECT_TRUE(hash->uppercaseRowShown());
    clickCheckBox(hash->uppercaseCheckbox());
    // Leaves Hex again, which hides the upper case row while its flag is on.
    pick(hash->encodingPopUp(), 0);
    EXPECT_FALSE(hash->uppercaseRowShown());
    EXPECT_TRUE(hashOf(*node).uppercase) << "hiding the row keeps the flag";
}

TEST_F(TransformPanelsTest, SHA384IsShownByItsNameAndStoredAsBefore)
{
    auto node = add<HashNode>(NodeType::Hash);
    HashPropertyWrapper settings = hashOf(*node);
    // The enumerator says 385 and the panel says 384. A title therefore cannot be made from the
    // enumerator's name, and both spellings have to be kept.
    settings.algorithm = HashAglorithm::SHA385;
    node->hashProperty()->setValue(settings);
    show(node);
    auto *hash = static_cast<HashNodeProperties *>(panel.get());
    EXPECT_EQ(hash->algorithmPopUp()->currentText(), QStringLiteral("SHA384"));
    grabToScreens(panel.get(), QStringLiteral("hash-panel-sha384"));

    const auto titles = [hash](const QString &submenu) {
        QStringList list;
        for (QAction *action : hash->algorithmMenu()->findChild<QMenu *>(submenu)->actions())
            list.append(action->text());
        return list;
    };
    EXPECT_EQ(hash->algorithmMenu()->actions().first()->text(), QStringLiteral("SHA384"));
    EXPECT_EQ(titles(QStringLiteral("Digest (Hash) Menu")),
              QStringList({"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"}));
    // The HMAC family has five entries and the digests six, as SHA224 is not among them.
    EXPECT_EQ(titles(QStringLiteral("HMAC Menu")),
              QStringList({"HMACMD5", "HMACSHA1", "HMACSHA256", "HMACSHA384", "HMACSHA512"}));

    chooseAlgorithm(QStringLiteral("HMAC"), QStringLiteral("HMACSHA384"));
    EXPECT_EQ(hashOf(*node).algorithm, HashAglorithm::HMACSHA385);
    EXPECT_EQ(hash->algorithmPopUp()->currentText(), QStringLiteral("HMACSHA384"));
    // Goes through the same JSON conversion that gives the saved form, which holds the
    // enumerator's number. Inserting or reordering enumerators would change what an existing file
    // means.
    OrderedJson stored;
    to_json(stored, hashOf(*node));
    EXPECT_EQ(stored.at("algorithm"), 9) << "the file keeps the raw value of HMACSHA385";
}

TEST_F(TransformPanelsTest, EncoderOptionsOfTheOtherEncodingsStayStored)
{
    auto node = add<EncoderNode>(NodeType::Encoder);
    show(node);
    auto *popUp = find<QComboBox>(QStringLiteral("encodingPopUp"));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Base64"));
    // With Base64 chosen the box is absent, not just hidden, so find gives null.
    EXPECT_FALSE(find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey));
    pick(popUp, 1);
    QTRY_VERIFY(find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey) &&
                find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey)->isVisible());
    clickCheckBox(find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey));
    pick(popUp, 0);
    // Waits for the box to be gone, so the later lookup cannot find the old one still ticked.
    QTRY_VERIFY(!find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey));
    // The widget is gone but its option stays in the node, although Base64 makes no use of it.
    EXPECT_EQ(encoderOf(*node).options->stringValue(EncoderPropertyWrapper::upperCaseHexKey),
              QStringLiteral("1"));
    pick(popUp, 1);
    // This is a new box, so its tick must come from the stored option.
    QTRY_VERIFY(find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey) &&
                find<QCheckBox>(EncoderPropertyWrapper::upperCaseHexKey)->isChecked());
}

TEST_F(TransformPanelsTest, ARunStartedWithThePanelOpenUsesWhatWasTyped)
{
    // HMAC-SHA-256, RFC 4231 test case 2, over the text of a date generator whose pattern is
    // all quoted literal. The key is typed with a space after it: it is stored as typed at once
    // and trimmed when the shell commits the panel before the run.
    auto text = add<GeneratorNode>(NodeType::Generator);
    DateGenerator literal = fixedNewYear();
    // Quoted text in a date pattern comes out as it stands, without the quotes. The generator thus
    // posts a fixed message, which makes the digest predictable.
    literal.dateFormatPattern = QStringLiteral("'what do ya want for nothing?'");
    storeGenerator(*text, literal);
    auto hash = add<HashNode>(NodeType::Hash);
    // Joins the generator's first port to the first port of the hash node, so the posted text is
    // what gets hashed. value() takes the link out of the result that make returns.
    project->appendLink(Link::make(text->ports().at(0), hash->ports().at(0)).value());
    show(hash);
    chooseAlgorithm(QStringLiteral("HMAC"), QStringLiteral("HMACSHA256"));
    // The expected digest is written in hexadecimal, so the node has to encode it that way.
    pick(find<QComboBox>(QStringLiteral("encodingPopUp")), 1);
    auto *key = find<QLineEdit>(HashPropertyWrapper::secretKeyOption);
    QTRY_VERIFY(key->isVisible());
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("Jefe "));
    EXPECT_EQ(hashOf(*hash).secretKey(), QStringLiteral("Jefe "));
    panel->commitEdits();
    EXPECT_EQ(hashOf(*hash).secretKey(), QStringLiteral("Jefe"));
    EXPECT_EQ(key->text(), QStringLiteral("Jefe"));
    grabToScreens(panel.get(), QStringLiteral("hash-panel-hmac"));
    // An empty list means that the run reported no issue at all, not even a warning.
    EXPECT_EQ(runProject(project), QStringList());
    // This digest belongs to the key without the space, so it also shows that the run used the
    // trimmed value.
    EXPECT_EQ(postedText(*project, *hash),
              QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));

    auto generator = add<GeneratorNode>(NodeType::Generator);
    // A node runs only while linked.
    auto encoder = add<EncoderNode>(NodeType::Encoder);
    // The encoder is there to give the generator a link. Its own output is not looked at.
    project->appendLink(Link::make(generator->ports().at(0), encoder->ports().at(0)).value());
    show(generator);
    pick(find<QComboBox>(QStringLiteral("generatorPopUp")), int(GeneratorType::Number));
    // With 7 as both the lowest and the highest bound just one number is possible, so a random
    // generator gives a known result.
    retype(find<QLineEdit>(QStringLiteral("minNumberField")), QStringLiteral("7"));
    retype(find<QLineEdit>(QStringLiteral("maxNumberField")), QStringLiteral("7"));
    panel->commitEdits();
    // The project still holds the first pair of nodes, so this run covers both chains.
    EXPECT_EQ(runProject(project), QStringList());
    EXPECT_EQ(postedText(*project, *generator), QStringLiteral("7"));
}

TEST_F(TransformPanelsTest, NumberBoundsTakeWholeNumbersAndBlankOrLoneSignsGiveTheDefaults)
{
    auto node = add<GeneratorNode>(NodeType::Generator);
    // The lower bound is above the upper one on purpose: the panel must show the pair as stored
    // and not swap or correct it.
    storeGenerator(*node, NumberGenerator{5, 4});
    show(node);
    auto *min = find<QLineEdit>(QStringLiteral("minNumberField"));
    auto *max = find<QLineEdit>(QStringLiteral("maxNumberField"));
    EXPECT_EQ(min->text(), QStringLiteral("5"));
    EXPECT_EQ(max->text(), QStringLiteral("4"));

    // Digits first, then the sign in front: a negative bound.
    retype(min, QStringLiteral("12"));
    // With the caret at the front the sign joins the digits already there, which turns 12 into
    // -12.
    QTest::keyClick(min, Qt::Key_Home);
    QTest::keyClicks(min, QStringLiteral("-"));
    EXPECT_EQ(storedGenerator<NumberGenerator>(*node).min, -12);
    // The letter is refused and the digits after it are taken. The number is the largest a signed
    // 64-bit integer can hold, so one more would overflow.
    retype(max, QStringLiteral("x9223372036854775807"));
    EXPECT_EQ(storedGenerator<NumberGenerator>(*node).max, 9223372036854775807);
    // A lone sign is no number yet: nothing is stored until the edit ends, then the default.
    QTest::keyClick(max, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(max, QStringLiteral("-"));
    EXPECT_EQ(max->text(), QStringLiteral("-"));
    // While the field shows just a sign, the node keeps its last valid number.
    EXPECT_EQ(storedGenerator<NumberGenerator>(*node).max, 9223372036854775807);
    panel->commitEdits();
    // The upper bound defaults to 10 and the lower one to 0.
    EXPECT_EQ(storedGenerator<NumberGenerator>(*node).max, 10);
    retype(min, QString());
    // A blank field gives the default at once, without a commit, unlike the lone sign above.
    EXPECT_EQ(storedGenerator<NumberGenerator>(*node).min, 0);
}

TEST_F(TransformPanelsTest, PanelsShownAndLeftUntouchedLeaveTheSavedFileByteForByte)
{
    // Stays installed for the whole test, because the key is sealed on saving and has to be opened
    // again on reading.
    InstalledTestCipher cipher;
    QByteArray saved;
    {
        // The inner block ends the life of the first document. What is reopened below comes from
        // the saved bytes and not from objects still in memory.
        UlvoDocument original;
        Project &stored = *original.content();
        const auto addNode = [&](NodeType type) {
            auto node = NodeFactory::makeNode(type);
            stored.insert(node);
            return node;
        };
        DateGenerator date = fixedNewYear();
        date.style = DateFormatStyle::TimeStamp;
        // A zone and a locale that no popup lists. Opening the panel must not replace them with an
        // item it does have.
        date.timeZone = QStringLiteral("Nowhere/Atlantis");
        date.locale = QStringLiteral("xx_NOWHERE");
        // 100 seconds before 1970, or -978307300 counted from 2001, which lies below the picker's
        // minimum. A panel that stored the picker's value on opening would move it.
        date.date = -kSecondsFrom1970To2001 - 100;
        storeGenerator(*addNode(NodeType::Generator), date);
        storeGenerator(*addNode(NodeType::Generator), NumberGenerator{5, 4});
        storeGenerator(*addNode(NodeType::Generator), NonceGenerator{7, NonceEncoding::Hex});
        storeGenerator(*addNode(NodeType::Generator), UUIDGenerator{5, NonceEncoding::Hex});
        storeGenerator(*addNode(NodeType::Generator),
                       PKCEGenerator{PKCEGeneratorOutputFormat::JSON,
                                     PKCEGeneratorCodeChallengeMethod::Plain});
        auto hash = std::static_pointer_cast<HashNode>(addNode(NodeType::Hash));
        HashPropertyWrapper settings = hash->hashProperty()->value();
        settings.algorithm = HashAglorithm::HMACSHA512;
        // commitEdits trims a key that was typed, as the run test shows. This one is not touched,
        // so its spaces and line break must survive the same call.
        settings.setSecretKey(QStringLiteral("  spaced key \n"));
        // An encoding that the hash popup does not offer, so the panel shows no selection and must
        // not store one.
        settings.encodingMode = EncodingMode::URLEncoded;
        settings.uppercase = true;
        hash->hashProperty()->setValue(settings);
        auto encoder = std::static_pointer_cast<EncoderNode>(addNode(NodeType::Encoder));
        EncoderPropertyWrapper encoding = encoder->encoderProperty()->value();
        encoding.encodingMode = EncodingMode::URLEncoded;
        encoder->encoderProperty()->setValue(encoding);
        auto regex = std::static_pointer_cast<RegexNode>(addNode(NodeType::Regex));
        RegexPropertyWrapper pattern;
        // The options hold just one entry. A panel that filled in the missing ones on opening
        // would change the file.
        pattern.options = std::make_shared<OptionHolder>();
        pattern.options->setString(QStringLiteral("0"), RegexPropertyWrapper::ignoreCaseKey);
        // The line break at the end must survive the trip through the pattern editor.
        pattern.regex.body = QStringLiteral("(a)\\d+\n");
        regex->regexProperty()->setValue(pattern);
        addNode(NodeType::Tidy);
        auto data = original.dataOfType();
        ASSERT_TRUE(data.ok());
        saved = data.value();
    }
    EXPECT_FALSE(saved.contains("spaced key")) << "the HMAC key is sealed";

    UlvoDocument reopened;
    ASSERT_TRUE(reopened.readFromData(saved).ok());
    // show builds its panels from the fixture's project, so that is pointed at the reopened
    // document before the loop.
    project = reopened.content();
    const QList<std::shared_ptr<Node>> nodes = project->nodes();
    // Five generators and one each of hash, encoder, regex and tidy. A node lost on reading would
    // otherwise go unnoticed in the loop.
    ASSERT_EQ(nodes.size(), 9);
    for (const auto &node : nodes) {
        SCOPED_TRACE(nodeTypeName(node->nodeType()).toStdString());
        show(node);
        // Committing and hiding are both tried, since each of them stores pending edits.
        panel->commitEdits();
        panel->hide();
        EXPECT_EQ(edits->count(), 0);
        panel.reset();
    }
    auto again = reopened.dataOfType();
    ASSERT_TRUE(again.ok());
    // Compares the full contents, so a reordered key or an added default also fails. Just the
    // second file is printed on failure.
    EXPECT_TRUE(again.value() == saved) << again.value().toStdString();
}

TEST_F(TransformPanelsTest, ScreensOfEveryPanel)
{
    for (const NodeType type :
         {NodeType::Hash, NodeType::Encoder, NodeType::Regex, NodeType::Tidy}) {
        // Asking for the base class lets one loop serve the four kinds, as the cast in add then
        // accepts any of them.
        show(add<Node>(type));
        grabToScreens(panel.get(), nodeTypeName(type).toLower() + QStringLiteral("-panel"));
    }
    auto node = add<GeneratorNode>(NodeType::Generator);
    show(node);
    auto *popUp = find<QComboBox>(QStringLiteral("generatorPopUp"));
    // File name parts in the order of the popup's items. A new generator type needs an entry at
    // its own place here, or the pictures get the wrong names.
    const QStringList names = {QStringLiteral("date"), QStringLiteral("nonce"),
                               QStringLiteral("number"), QStringLiteral("pkce"),
                               QStringLiteral("uuid")};
    for (int index = 0; index < names.size(); ++index) {
        pick(popUp, index);
        // The controller for the picked type has to be on screen before the picture is taken.
        QTRY_VERIFY(panel->findChild<GeneratorController *>()->isVisible());
        // An empty result would mean that no picture was made.
        EXPECT_FALSE(
            grabToScreens(panel.get(), QStringLiteral("generator-panel-") + names.at(index))
                .isEmpty());
    }
}
