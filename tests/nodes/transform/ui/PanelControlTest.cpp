// The Out, Script and Task panels' option controls, driven as a user drives them, and panels
// that are only looked at.
#include "TransformPanelTestSupport.h"

#include "tests/panels/Clicks.h"
#include "tests/support/ScreenGrab.h"

#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"
#include "nodes/transform/ScriptNode.h"
#include "nodes/transform/TaskNode.h"
#include "records/OptionHolder.h"

#include <QCheckBox>
#include <QSignalSpy>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Gives the option holder of an Out, Script or Task node, and null for other nodes. The caller
// keeps the pointer and later reads the panel's edits through it, so this depends on the node's
// property and the panel sharing one holder, not working on clones.
std::shared_ptr<OptionHolder> optionsOf(const Node &node)
{
    if (const auto *out = dynamic_cast<const OutNode *>(&node))
        return out->outProperty()->value().options;
    if (const auto *script = dynamic_cast<const ScriptNode *>(&node))
        return script->scriptProperty()->value().options;
    if (const auto *task = dynamic_cast<const TaskNode *>(&node))
        return task->taskProperty()->value().options;
    return nullptr;
}

// Lists the keys that differ between two snapshots: first those changed or added, in key order,
// then those removed. For example {a:1, b:2} against {b:3, c:4} gives b, c, a.
QStringList changedKeys(const QMap<QString, QByteArray> &before,
                        const QMap<QString, QByteArray> &after)
{
    QStringList keys;
    for (auto it = after.begin(); it != after.end(); ++it) {
        // value() returns an empty array for a missing key, so without the contains() test a key
        // added with an empty value would go unnoticed.
        if (before.value(it.key()) != it.value() || !before.contains(it.key()))
            keys.append(it.key());
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            keys.append(it.key());
    }
    return keys;
}

using PanelControlTest = TransformPanelTest;

} // namespace

TEST_F(PanelControlTest, EachControlStoresItsKeyAndReportsTheEdit)
{
    const QString highlight = OutNodePropertyWrapper::highlightEnabledKey;
    const QString markdown = OutNodePropertyWrapper::renderMarkdownKey;
    const QString prettify = OutNodePropertyWrapper::formatPrettifyJsonKey;
    const QString abort = ScriptNodePropertyWrapper::abortOnExceptionKey;
    const QString scriptOutput = ScriptNodePropertyWrapper::outputKey;
    const QString taskOutput = TaskNodePropertyWrapper::outputKey;
    const QString popUp = QStringLiteral("outputFormatPopUp");

    // One row is one panel, one control and one edit, run on a node of its own.
    struct Row
    {
        const char *name;
        NodeType kind;
        // The key's stored text before the panel shows (none: a holder without the key).
        std::optional<QString> stored;
        // The object name to look up. A check box is named after its key; both output popups share
        // one name, so their rows give the key separately.
        QString control;
        QString key;
        // What the control shows first: "on"/"off" for a box, else the popup's text.
        QString shown;
        // The popup item picked, or -1 to click the box.
        int item;
        // The text stored after the edit. For a popup this is a format code, not the item's
        // position: picking item 1 stores "2", item 2 "3", item 3 "5" and item 4 "11".
        QString expected;
    };
    const QList<Row> rows{
        {"highlighting off", NodeType::Print, QStringLiteral("1"), highlight, highlight, "on", -1,
         "0"},
        {"highlighting missing shows off, ticks on", NodeType::Print, std::nullopt, highlight,
         highlight, "off", -1, "1"},
        {"markdown off", NodeType::Print, QStringLiteral("1"), markdown, markdown, "on", -1, "0"},
        {"prettify off", NodeType::Print, QStringLiteral("1"), prettify, prettify, "on", -1, "0"},
        {"halt on assertion", NodeType::Script, QStringLiteral("0"), abort, abort, "off", -1, "1"},
        {"script output JSON", NodeType::Script, QStringLiteral("0"), popUp, scriptOutput, "Text",
         1, "2"},
        {"script output Markdown", NodeType::Script, QStringLiteral("0"), popUp, scriptOutput,
         "Text", 4, "11"},
        {"script output stored as JavaScript shows Text", NodeType::Script, QStringLiteral("1"),
         popUp, scriptOutput, "Text", 3, "5"},
        {"task output XML", NodeType::Task, QStringLiteral("0"), popUp, taskOutput, "Text", 3, "5"},
        {"task output HTML after JSON", NodeType::Task, QStringLiteral("2"), popUp, taskOutput,
         "JSON", 2, "3"},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<Node> node = add<Node>(row.kind);
        std::shared_ptr<OptionHolder> options = optionsOf(*node);
        ASSERT_TRUE(options);
        if (row.stored) {
            options->setString(*row.stored, row.key);
        } else if (auto out = std::dynamic_pointer_cast<OutNode>(node)) {
            // Leaving the stored value out is not the same as storing "0": the node gets a new
            // holder with just the Markdown key, so the highlighting key is truly absent. The
            // local pointer must then move to the new holder, or the checks below would read the
            // replaced one.
            OutNodePropertyWrapper wrapper;
            wrapper.options = std::make_shared<OptionHolder>();
            wrapper.options->setString(QStringLiteral("1"), markdown);
            out->outProperty()->setValue(wrapper);
            options = wrapper.options;
        }
        // Taken after seeding but before the panel exists, so anything written merely by showing
        // it counts as a change.
        const QMap<QString, QByteArray> before = options->holder();
        show(node);
        QSignalSpy edited(panel.get(), &InspectableController::documentEdited);

        QWidget *control = find<QWidget>(row.control);
        ASSERT_TRUE(control);
        // Check boxes are buttons and popups are not, so this cast decides how the control is read
        // and operated.
        if (auto *box = qobject_cast<QAbstractButton *>(control)) {
            EXPECT_EQ(box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"), row.shown);
            clickCheckBox(box);
        } else {
            auto *choice = qobject_cast<QComboBox *>(control);
            ASSERT_TRUE(choice);
            EXPECT_EQ(choice->currentText(), row.shown);
            // Needed apart from the final comparison, which cannot tell a rewrite on show from the
            // pick, as both touch the same key. A stored "1" that shows as Text must still be "1"
            // here.
            EXPECT_EQ(options->holder(), before) << "showing a popup stores nothing";
            pick(choice, row.item);
        }
        // An exact match: the row's key must change and its neighbours must not. In the row with
        // the missing key, the Markdown entry stays as it was and highlighting is the one key
        // added.
        EXPECT_EQ(changedKeys(before, options->holder()), QStringList{row.key});
        EXPECT_EQ(options->stringValue(row.key), row.expected);
        EXPECT_TRUE(options->flags(row.key).isEmpty());
        // One click or pick may be reported more than once; what matters is that it is reported.
        EXPECT_GT(edited.count(), 0);
        panel.reset();
    }
}

TEST_F(PanelControlTest, OutPanelShowsItsThreeOptions)
{
    auto out = add<OutNode>(NodeType::Print);
    show(out);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Out"));
    for (const QString &title :
         {QStringLiteral("Enable syntax highlighting"), QStringLiteral("Render Markdown"),
          QStringLiteral("Format / prettify")}) {
        bool found = false;
        // Visibility is part of the match because findChildren also returns hidden boxes.
        for (auto *box : panel->findChildren<QCheckBox *>())
            found = found || (box->text() == title && box->isVisible());
        EXPECT_TRUE(found) << title.toStdString();
    }
    // The node has a line number option, but this panel must offer no control for it. Boxes are
    // named after their keys, so looking up the key is enough.
    EXPECT_FALSE(find<QWidget>(OutNodePropertyWrapper::lineNumberEnabledKey));
    grabToScreens(panel.get(), QStringLiteral("out-panel"));
}

TEST_F(PanelControlTest, PanelsShownAndHiddenUntouchedLeaveTheSavedFileAsItWas)
{
    // Stored values a panel could be tempted to "correct".
    auto out = add<OutNode>(NodeType::Print);
    // Highlighting and prettifying are left out of the holder, so a panel that wrote its defaults
    // back would add keys to the file.
    OutNodePropertyWrapper outOptions;
    outOptions.options = std::make_shared<OptionHolder>();
    outOptions.options->setString(QStringLiteral("1"), OutNodePropertyWrapper::renderMarkdownKey);
    out->outProperty()->setValue(outOptions);
    auto script = add<ScriptNode>(NodeType::Script);
    ScriptNodePropertyWrapper scriptSettings = script->scriptProperty()->value();
    // The popup shows this value as Text, so saving what is displayed would change what is stored.
    scriptSettings.options->setString(QStringLiteral("1"), ScriptNodePropertyWrapper::outputKey);
    scriptSettings.script.lineEnding = DocumentLineEnding::CRLF;
    scriptSettings.script.lastEditPosition = 7;
    script->scriptProperty()->setValue(scriptSettings);
    auto task = add<TaskNode>(NodeType::Task);
    TaskNodePropertyWrapper taskSettings;
    taskSettings.scriptName = QStringLiteral("gone.sh");
    // None of the codes the popup is seen to store in the rows above, so falling back to a known
    // item and saving it would be caught.
    taskSettings.options->setString(QStringLiteral("9"), TaskNodePropertyWrapper::outputKey);
    task->taskProperty()->setValue(taskSettings);
    auto label = add<LabelNode>(NodeType::Label);
    LabelNodePropertyWrapper note = label->noteProperty()->value();
    // One keystroke would turn this note into Text with LF endings; being looked at must not.
    note.note =
        Document(DocumentLang::JSON, QStringLiteral("{\n\"a\": 1\n}"), StringEncoding::utf8);
    note.note.lineEnding = DocumentLineEnding::CRLF;
    label->noteProperty()->setValue(note);

    const QByteArray before = savedFile();
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (const std::shared_ptr<Node> &node :
         std::initializer_list<std::shared_ptr<Node>>{out, script, task, label}) {
        SCOPED_TRACE(nodeTypeName(node->nodeType()).toStdString());
        show(node);
        QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
        // Committing, hiding and destroying are the moments when a panel could flush pending
        // edits, so the checks come after all three.
        panel->commitEdits();
        panel->hide();
        panel.reset();
        EXPECT_EQ(edited.count(), 0);
        // The signal count catches an edit reported without a change, and the byte comparison
        // catches a change made without a report. One baseline serves all four nodes because no
        // panel may alter the file.
        EXPECT_EQ(savedFile(), before);
    }
}
