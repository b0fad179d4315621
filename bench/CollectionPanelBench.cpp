// The Collection node's panel with 2,000 rows. Counters:
//   open_ms          from asking for the panel to the end of its first paint, rows shown;
//   typing_stall_ms  the longest lateness of a 10 ms heartbeat on the main thread while 20
//                    characters are typed into a value cell (each one stored in the node;
//                    goal: under 50 ms).

#include "graph/Project.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/ui/CollectionNodeProperties.h"
#include "nodes/data/ui/DataPanels.h"
#include "panels/CollectionEditorModel.h"
#include "panels/PanelRegistry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace ulvo;

namespace {

constexpr int rowCount = 2000;

// Fires every 10 ms and keeps the longest lateness it saw.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart() - 10); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.elapsed() - 10);
        return std::max<qint64>(m_longest, 0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void BM_CollectionPanel_2000Rows(benchmark::State &state)
{
    static const bool registered = [] {
        registerDataNodeKinds();
        registerDataPanels();
        return true;
    }();
    (void)registered;
    auto project = std::make_shared<Project>();
    auto node = Node::make<CollectionNode>();
    project->insert(node);
    CollectionPropertyWrapper settings = node->collectionProperty()->value();
    for (int i = 0; i < rowCount; ++i)
        settings.collection.elements.append(std::make_shared<QvCollectionElement>(
            QStringLiteral("header-%1").arg(i), QStringLiteral("value {{env.v%1}}").arg(i),
            QStringLiteral("row %1").arg(i)));
    node->collectionProperty()->setValue(settings);

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<InspectableController> panel =
            PanelRegistry::propertiesPanel(NodeType::Collection);
        panel->resize(640, 800);
        panel->show();
        panel->inspect(node, project);
        // Layout and the first paint run from the event loop, as in the application.
        QCoreApplication::processEvents();
        panel->repaint();
        const double open = double(clock.elapsed());

        auto *collection = static_cast<CollectionNodeProperties *>(panel.get());
        CollectionEditorTable *table = collection->editorController()->tableView();
        const QRect cell =
            table->visualRect(table->model()->index(5, CollectionEditorModel::ValueColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::qWait(50);
        QWidget *field = QApplication::focusWidget();
        StallMeter meter;
        meter.start();
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(field, Qt::Key_A);
            QTest::qWait(20);
        }
        const qint64 typing = meter.stop();

        state.counters["open_ms"] = open;
        state.counters["rows_stored"] =
            double(node->collectionProperty()->value().collection.elements.size());
        state.counters["typing_stall_ms"] = double(typing);
    }
}
BENCHMARK(BM_CollectionPanel_2000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
