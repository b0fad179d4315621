// Every registered panel, built on a real node and driven as a user drives it: each control a
// binder bound writes its own key, and only that key, and the write is reported as an edit.
#include "tests/panels/Clicks.h"
#include "tests/panels/ShowPanel.h"
#include "tests/support/ScreenGrab.h"

#include "graph/NodeFactory.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/ui/DataPanels.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/LiveNodeKinds.h"
#include "nodes/live/ui/LivePanels.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/RequestPanels.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "nodes/transform/ui/TransformPanels.h"
#include "panels/GridProperties.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/OptionHolder.h"
#include "transfer/ClientNode.h"
#include "transfer/ui/TransferPanels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class RegisteredPanelsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Certificates are sealed under a key of the keychain.
        Keychain::install(std::make_shared<InMemoryKeychain>());
        registerRequestNodeKinds();
        registerDataNodeKinds();
        ClientNode::registerKind();
        registerRequestPanels();
        registerTransferPanels();
        registerTransformNodeKinds();
        registerTransformPanels();
        registerDataPanels();
        registerLiveNodeKinds();
        registerLivePanels();
    }

    // Kinds whose rows show only once the node holds something: the passphrase row shows
    // while a certificate is chosen.
    void prepare(Node &node)
    {
        std::shared_ptr<RunnerNodePropertyWrapper> clientOptions;
        if (auto *client = dynamic_cast<ClientNode *>(&node))
            clientOptions = client->clientOptions();
        if (auto *browser = dynamic_cast<BrowserNode *>(&node))
            clientOptions = browser->browserProperty()->value().runnerProperties;
        if (clientOptions) {
            const QString certificate = folder.filePath(QStringLiteral("client.p12"));
            QFile file(certificate);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not really a certificate");
            file.close();
            clientOptions->saveCertificateBookmark(QUrl::fromLocalFile(certificate), *project);
        }
        // The date picker shows while the moment is a fixed one.
        if (auto *generator = dynamic_cast<GeneratorNode *>(&node)) {
            GeneratorPropertyWrapper settings = generator->generatorProperty()->value();
            auto date = std::get<DateGenerator>(settings.generator);
            date.useNow = false;
            settings.generator = date;
            generator->generatorProperty()->setValue(settings);
        }
        // The key row shows for HMACs.
        if (auto *hash = dynamic_cast<HashNode *>(&node)) {
            HashPropertyWrapper settings = hash->hashProperty()->value();
            settings.algorithm = HashAglorithm::HMACSHA256;
            hash->hashProperty()->setValue(settings);
        }
    }

    QList<UIPropertyHelper *> binders() const { return panel->findChildren<UIPropertyHelper *>(); }

    // Rows added or revealed in a shown panel appear once the layout has run: every bound
    // control is then visible or hidden on purpose (by itself or a row above it).
    bool settled() const
    {
        for (UIPropertyHelper *binder : binders()) {
            for (const UIPropertyHelper::Binding &binding : binder->bindings()) {
                if (binding.control && !binding.control->isVisible() &&
                    !hiddenOnPurpose(binding.control))
                    return false;
            }
        }
        return true;
    }
    bool hiddenOnPurpose(QWidget *widget) const
    {
        for (; widget && widget != panel.get(); widget = widget->parentWidget()) {
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return true;
        }
        return false;
    }

    // Drives each visible bound control not driven yet, popups first (they reveal rows).
    void walk(const QString &kind)
    {
        QTRY_VERIFY(settled());
        for (const bool popUps : {true, false}) {
            for (UIPropertyHelper *binder : binders()) {
                for (const UIPropertyHelper::Binding &binding : binder->bindings()) {
                    bound.insert(binding.key);
                    QWidget *control = binding.control;
                    if (!control || driven.contains(control) || !control->isVisible() ||
                        bool(qobject_cast<QComboBox *>(control)) != popUps)
                        continue;
                    driven.insert(control);
                    drivenKeys.insert(binding.key);
                    drive(kind, binder->holder(), binding.key, control);
                }
            }
        }
    }

    void drive(const QString &kind, const std::shared_ptr<OptionHolder> &holder, const QString &key,
               QWidget *control)
    {
        ASSERT_TRUE(holder);
        const std::string where = (kind + QLatin1Char(' ') + key).toStdString();
        QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
        const QMap<QString, QByteArray> before = holder->holder();
        if (auto *box = qobject_cast<QAbstractButton *>(control)) {
            clickCheckBox(box);
            EXPECT_EQ(changedKeys(before, holder->holder()), QStringList{key}) << where;
            // Back as it was, so the rows it governs show again for the rest of the walk.
            clickCheckBox(box);
            EXPECT_EQ(holder->boolValue(key), before.value(key) == "1") << where;
        } else if (auto *popUp = qobject_cast<QComboBox *>(control)) {
            popUp->setFocus();
            const bool atEnd = popUp->currentIndex() == popUp->count() - 1;
            QTest::keyClick(popUp, atEnd ? Qt::Key_Home : Qt::Key_End);
            EXPECT_EQ(changedKeys(before, holder->holder()), QStringList{key}) << where;
        } else {
            QWidget *editor = textEditorIn(control);
            ASSERT_TRUE(editor) << where;
            editor->setFocus();
            QTest::keyClicks(editor, QStringLiteral("7"));
            EXPECT_EQ(changedKeys(before, holder->holder()), QStringList{key}) << where;
        }
        EXPECT_GT(edited.count(), 0) << where;
    }

    static QWidget *textEditorIn(QWidget *control)
    {
        if (qobject_cast<QLineEdit *>(control))
            return control;
        for (auto *line : control->findChildren<QLineEdit *>()) {
            if (line->isVisible() && !line->isReadOnly())
                return line;
        }
        for (auto *text : control->findChildren<QPlainTextEdit *>()) {
            if (text->isVisible() && !text->isReadOnly())
                return text;
        }
        return nullptr;
    }

    static QStringList changedKeys(const QMap<QString, QByteArray> &before,
                                   const QMap<QString, QByteArray> &after)
    {
        QSet<QString> keys;
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (after.value(it.key()) != it.value() || !after.contains(it.key()))
                keys.insert(it.key());
        }
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (!before.contains(it.key()))
                keys.insert(it.key());
        }
        QStringList sorted(keys.begin(), keys.end());
        sorted.sort();
        return sorted;
    }

    // The popups that choose what the panel shows (a method, a scheme, a signer) rather than
    // write an option: row popups of the panel's grids that no binder bound. With `bound`, the
    // bound row popups come first (an algorithm's may show a row too), while the choosers have not
    // replaced them yet.
    QList<QComboBox *> choosers(bool bound = false) const
    {
        QSet<QWidget *> boundControls;
        for (UIPropertyHelper *binder : binders()) {
            for (const UIPropertyHelper::Binding &binding : binder->bindings())
                boundControls.insert(binding.control);
        }
        QList<QComboBox *> found;
        QList<QComboBox *> boundFound;
        for (OptionGrid *grid : panel->findChildren<OptionGrid *>()) {
            for (auto *popUp : grid->findChildren<QComboBox *>()) {
                if (!boundControls.contains(popUp))
                    found.append(popUp);
                else if (bound)
                    boundFound.append(popUp);
            }
        }
        return boundFound + found;
    }

    // What a user of a narrow or short inspector would miss: the panel wider than it was made, a
    // widget reaching past its parent (its right part cut off), a label or popup narrower than its
    // own text, a widget of a layout lower than it can be drawn (squeezed rather than scrolled), a
    // scrolled pane wider than its view, or two widgets of one layout drawn over each other.
    // Widgets scrolled out of a view are where they should be. With `squeezedOnly`, only the
    // widgets lower than they need, which no layout pass still to come may excuse.
    QStringList layoutFaults(int width, bool squeezedOnly = false) const
    {
        QStringList faults;
        QStringList squeezed;
        QSet<QWidget *> laidOut;
        for (QLayout *layout : panel->findChildren<QLayout *>()) {
            for (int index = 0; index < layout->count(); ++index) {
                if (QWidget *item = layout->itemAt(index)->widget())
                    laidOut.insert(item);
            }
        }
        const auto name = [](const QWidget *widget) {
            return QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        };
        if (panel->width() != width)
            faults << QStringLiteral("the panel is %1 wide").arg(panel->width());
        for (QWidget *widget : panel->findChildren<QWidget *>()) {
            if (!widget->isVisible() || widget->isWindow())
                continue;
            QWidget *parent = widget->parentWidget();
            const bool scrolled =
                parent && qobject_cast<QAbstractScrollArea *>(parent->parentWidget()) &&
                static_cast<QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent;
            if (!scrolled && !parent->rect().contains(widget->geometry()))
                faults << name(widget) + QStringLiteral(" lies outside its parent");
            const QRect inPanel(widget->mapTo(panel.get(), QPoint(0, 0)), widget->size());
            if (inPanel.right() >= width)
                faults << name(widget) + QStringLiteral(" reaches past the panel's right edge");
            if (auto *label = qobject_cast<QLabel *>(widget);
                label && label->pixmap().isNull() &&
                (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                   : label->width() < label->minimumSizeHint().width()))
                faults << name(widget) + QStringLiteral(" cuts its text \"%1\"").arg(label->text());
            if (laidOut.contains(widget) && !inFixedHeight(widget) &&
                widget->height() < leastHeight(widget))
                squeezed << name(widget) + QStringLiteral(" is %1 high, lower than the %2 it needs")
                                               .arg(widget->height())
                                               .arg(leastHeight(widget));
            if (auto *popUp = qobject_cast<QComboBox *>(widget);
                popUp && popUp->width() < popUp->minimumSizeHint().width())
                faults << name(widget) + QStringLiteral(" is narrower than its own minimum");
            if (auto *pane = qobject_cast<QScrollArea *>(widget);
                pane && pane->widget() && pane->widget()->width() > pane->viewport()->width())
                faults << name(widget) + QStringLiteral(" scrolls sideways: its rows are %1 wide")
                                             .arg(pane->widget()->width());
        }
        for (QLayout *layout : panel->findChildren<QLayout *>()) {
            QList<QWidget *> shown;
            for (int index = 0; index < layout->count(); ++index) {
                QWidget *item = layout->itemAt(index)->widget();
                if (item && item->isVisible() && !item->isWindow())
                    shown << item;
            }
            for (qsizetype first = 0; first < shown.size(); ++first) {
                for (qsizetype second = first + 1; second < shown.size(); ++second) {
                    if (shown[first]->geometry().intersects(shown[second]->geometry()))
                        faults << name(shown[first]) + QStringLiteral(" overlaps ") +
                                      name(shown[second]);
                }
            }
        }
        return squeezedOnly ? squeezed : faults + squeezed;
    }

    // The height below which a layout's widget is drawn cut or crushed: its own minimum, or its
    // hint for one that never shrinks, or the height its width needs for a wrapping one, as far
    // as its maximum allows.
    // A widget laid out in a row of a height fixed by design (the node section's top line) is
    // as high as that row whatever the inspector's height.
    bool inFixedHeight(const QWidget *widget) const
    {
        for (widget = widget->parentWidget(); widget && widget != panel.get();
             widget = widget->parentWidget()) {
            if (widget->minimumHeight() == widget->maximumHeight())
                return true;
        }
        return false;
    }
    static int leastHeight(const QWidget *widget)
    {
        return std::min(neededHeight(widget), widget->maximumHeight());
    }
    static int neededHeight(const QWidget *widget)
    {
        const QSizePolicy policy = widget->sizePolicy();
        if (policy.verticalPolicy() == QSizePolicy::Ignored)
            return 0;
        if (widget->minimumHeight() > 0)
            return widget->minimumHeight();
        if (policy.hasHeightForWidth() ||
            (widget->layout() && widget->layout()->hasHeightForWidth()))
            return widget->layout() ? widget->layout()->totalMinimumHeightForWidth(widget->width())
                                    : widget->heightForWidth(widget->width());
        return policy.verticalPolicy() & QSizePolicy::ShrinkFlag
                   ? widget->minimumSizeHint().height()
                   : widget->sizeHint().height();
    }

    // Shows every panel at `size`, with each item of its choosers (and of its bound popups with
    // `everyPopUp`), and checks that nothing is cut or overlaps; each panel is grabbed to screens
    // as `screenPrefix` and its kind. A panel taller than its inspector scrolls down to its last
    // row instead.
    void checkEveryPanelFits(QSize size, const QString &screenPrefix, bool everyPopUp = false)
    {
        for (const NodeType type : allNodeTypes()) {
            if (!PanelRegistry::isRegistered(type))
                continue;
            const QString kind = nodeTypeName(type);
            SCOPED_TRACE(kind.toStdString());
            const std::shared_ptr<Node> node = NodeFactory::makeNode(type);
            ASSERT_TRUE(node);
            prepare(*node);
            project->insert(node);
            panel = showPanelFor(node, project, size);
            QTRY_VERIFY(settled());
            const auto check = [&](const QString &shown) {
                // What a pick put in (a generator's sub-panel) shows, and layouts run, once the
                // posted events are delivered; faults left after that are real.
                QCoreApplication::sendPostedEvents();
                QStringList faults;
                const bool fits = QTest::qWaitFor(
                    [&] {
                        return (faults = layoutFaults(size.width()) + scrollFaults()).isEmpty();
                    },
                    500);
                EXPECT_TRUE(fits) << shown.toStdString() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
            };
            check(kind);
            // The name field keeps a third of its line at least: the id beside it gives up its
            // kind.
            if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("nodeLabelField"))) {
                const QWidget *line = name->parentWidget();
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return name->width() >= line->width() / 3; }, 500))
                    << "the name field is " << name->width() << " wide in a line " << line->width()
                    << " wide";
            }
            EXPECT_FALSE(grabToScreens(panel.get(), screenPrefix + kind).isEmpty());
            for (QComboBox *chooser : choosers(everyPopUp)) {
                const QPointer<QComboBox> guard(chooser);
                for (int index = 1; guard && index < guard->count(); ++index) {
                    guard->setFocus();
                    QTest::keyClick(guard, Qt::Key_Home);
                    for (int step = 0; step < index; ++step)
                        QTest::keyClick(guard, Qt::Key_Down);
                    if (!guard)
                        continue;
                    const QString shown = kind + QLatin1Char(' ') + guard->currentText();
                    // Rows a pick shows push the others down at once: the stack grows before
                    // anything is drawn, never squeezing them into the height it had.
                    const QStringList squeezed = layoutFaults(size.width(), true);
                    EXPECT_TRUE(squeezed.isEmpty())
                        << shown.toStdString() << ":\n  "
                        << squeezed.join(QStringLiteral("\n  ")).toStdString();
                    check(shown);
                }
            }
            // The last rows of a panel that scrolls, as a user sees them scrolled to the end.
            if (auto *grid = dynamic_cast<GridProperties *>(panel.get());
                grid && grid->scrollView()->verticalScrollBar()->isVisible()) {
                QScrollBar *bar = grid->scrollView()->verticalScrollBar();
                bar->setValue(bar->maximum());
                EXPECT_FALSE(
                    grabToScreens(panel.get(), screenPrefix + kind + QStringLiteral("-end"))
                        .isEmpty());
            }
            panel.reset();
        }
    }

    // A panel's rows taller than its view scroll: the scroll bar shows and reaches the last row.
    // Rows that grew and shrank again (a tall choice, then a short one) leave no empty room to
    // scroll through.
    QStringList scrollFaults() const
    {
        const auto *grid = dynamic_cast<const GridProperties *>(panel.get());
        if (!grid)
            return {};
        const QScrollArea *pane = grid->scrollView();
        const QWidget *stack = grid->stackView();
        const int overflow = stack->height() - pane->viewport()->height();
        if (overflow > 0 && (!pane->verticalScrollBar()->isVisible() ||
                             pane->verticalScrollBar()->maximum() != overflow))
            return {QStringLiteral("rows %1 points taller than the view do not scroll to the end")
                        .arg(overflow)};
        const QLayout *layout = grid->stack();
        const int rows =
            std::max(layout->totalMinimumSize().height(),
                     layout->hasHeightForWidth() ? layout->totalHeightForWidth(stack->width())
                                                 : layout->totalSizeHint().height());
        if (overflow > 0 && stack->height() > rows)
            return {QStringLiteral("the rows need %1 points, the view scrolls through %2")
                        .arg(rows)
                        .arg(stack->height())};
        return {};
    }

    // The visible row titles of the panel's grids that take more than one line at their width.
    QStringList wrappedTitles() const
    {
        QStringList wrapped;
        for (QGridLayout *layout : panel->findChildren<QGridLayout *>()) {
            if (!dynamic_cast<OptionGridLayout *>(layout))
                continue;
            for (int row = 0; row < layout->rowCount(); ++row) {
                QLayoutItem *cell = layout->itemAtPosition(row, 0);
                auto *title = cell ? qobject_cast<QLabel *>(cell->widget()) : nullptr;
                if (!title || !title->isVisible() || title->text().isEmpty())
                    continue;
                if (title->heightForWidth(title->width()) > title->heightForWidth(QWIDGETSIZE_MAX))
                    wrapped << QStringLiteral("\"%1\" in %2 points")
                                   .arg(title->text())
                                   .arg(title->width());
            }
        }
        return wrapped;
    }

    QTemporaryDir folder;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::unique_ptr<InspectableController> panel;
    // Keys bound at any time, keys driven, and the controls driven (a chooser makes new ones).
    QSet<QString> bound;
    QSet<QString> drivenKeys;
    QSet<QWidget *> driven;
};

} // namespace

TEST_F(RegisteredPanelsTest, EveryBoundRowWritesItsOwnKey)
{
    QSet<NodeType> walked;
    for (const NodeType type : allNodeTypes()) {
        if (!PanelRegistry::isRegistered(type))
            continue;
        const QString kind = nodeTypeName(type);
        const std::shared_ptr<Node> node = NodeFactory::makeNode(type);
        ASSERT_TRUE(node) << kind.toStdString();
        prepare(*node);
        project->insert(node);
        panel = showPanelFor(node, project, QSize(520, 900));
        bound.clear();
        drivenKeys.clear();
        driven.clear();

        walk(kind);
        // Each item of a chooser shows its own rows (a scheme's, a signer's, the custom verb).
        for (QComboBox *chooser : choosers()) {
            const QPointer<QComboBox> guard(chooser);
            for (int index = 0; guard && index < guard->count(); ++index) {
                guard->setFocus();
                QTest::keyClick(guard, Qt::Key_Home);
                for (int step = 0; step < index; ++step)
                    QTest::keyClick(guard, Qt::Key_Down);
                walk(kind);
            }
        }

        QSet<QString> unreached = bound;
        unreached.subtract(drivenKeys);
        EXPECT_TRUE(unreached.isEmpty())
            << kind.toStdString() << " never showed "
            << QStringList(unreached.begin(), unreached.end()).join(QLatin1Char(' ')).toStdString();
        walked.insert(type);
        panel.reset();
    }
    for (const NodeType type :
         {NodeType::Request,    NodeType::Auth,   NodeType::Signer,    NodeType::Form,
          NodeType::GraphQL,    NodeType::Client, NodeType::Print,     NodeType::Script,
          NodeType::Task,       NodeType::Label,  NodeType::Generator, NodeType::Hash,
          NodeType::Encoder,    NodeType::Regex,  NodeType::Tidy,      NodeType::Document,
          NodeType::Collection, NodeType::Path,   NodeType::File,      NodeType::WebSocket,
          NodeType::Browser})
        EXPECT_TRUE(walked.contains(type)) << nodeTypeName(type).toStdString();
}

// The inspector can be made 290 px wide: every panel, with each item of its choosers, then fits
// without cutting or overlapping anything.
TEST_F(RegisteredPanelsTest, EveryPanelFitsANarrowInspector)
{
    checkEveryPanelFits(QSize(290, 900), QStringLiteral("narrow-panel-"));
}

// In an inspector lower than a panel's rows, the rows keep their heights and the panel scrolls.
TEST_F(RegisteredPanelsTest, EveryPanelScrollsInAShortInspector)
{
    checkEveryPanelFits(QSize(480, 300), QStringLiteral("short-panel-"), true);
}

// At the inspector's usual width no row title wraps beside its control, whichever item of a
// chooser is shown.
TEST_F(RegisteredPanelsTest, RowTitlesTakeOneLineAtTheUsualWidth)
{
    const QSet<NodeType> screens = {NodeType::Auth, NodeType::Signer, NodeType::Client};
    for (const NodeType type : allNodeTypes()) {
        if (!PanelRegistry::isRegistered(type))
            continue;
        const QString kind = nodeTypeName(type);
        const std::shared_ptr<Node> node = NodeFactory::makeNode(type);
        ASSERT_TRUE(node) << kind.toStdString();
        prepare(*node);
        project->insert(node);
        panel = showPanelFor(node, project, QSize(480, 900));
        QTRY_VERIFY(settled());
        const auto check = [&](const QString &shown) {
            QCoreApplication::sendPostedEvents();
            QStringList wrapped;
            const bool oneLine =
                QTest::qWaitFor([&] { return (wrapped = wrappedTitles()).isEmpty(); }, 500);
            EXPECT_TRUE(oneLine) << shown.toStdString() << ": "
                                 << wrapped.join(QStringLiteral(", ")).toStdString();
            if (screens.contains(type))
                grabToScreens(panel.get(), QStringLiteral("usual-panel-") + shown);
        };
        check(kind);
        for (QComboBox *chooser : choosers()) {
            const QPointer<QComboBox> guard(chooser);
            for (int index = 1; guard && index < guard->count(); ++index) {
                guard->setFocus();
                QTest::keyClick(guard, Qt::Key_Home);
                for (int step = 0; step < index; ++step)
                    QTest::keyClick(guard, Qt::Key_Down);
                if (guard)
                    check(kind + QLatin1Char('-') + guard->currentText());
            }
        }
        panel.reset();
    }
}
