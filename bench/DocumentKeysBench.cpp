// Document keys.
//   BM_DocumentKeyGeneration   creating one 2048-bit key the way the New Key dialog does (on a
//                              worker thread, stored in an in-memory keychain), until its result
//                              is back on the main thread; heartbeat_late_ms is the longest
//                              lateness of a 10 ms heartbeat on the main thread meanwhile (goal:
//                              under 20 ms). Read the median of the repetitions.
//   BM_OpenKeysPane/200        from making the Keys pane to the end of its first paint that
//                              shows 200 keys listed from a real gnome-keyring (goal: under
//                              300 ms). It needs the private keyring session of the tests, so it
//                              never writes into the user's own keyring:
//                                tests/platform/keychain/integration/run-in-keyring-session.sh
//                                  scripts/bench --benchmark_filter=OpenKeysPane

#include "Heartbeat.h"
#include "documents/DocumentKeyStore.h"
#include "documents/ui/DocumentKeysPane.h"
#include "documents/ui/KeyStoreCall.h"
#include "platform/crypto/Random.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTableWidget>
#include <QTest>

#include <chrono>

using namespace ulvo;

namespace {

void BM_DocumentKeyGeneration(benchmark::State &state)
{
    Keychain::install(std::make_shared<InMemoryKeychain>());
    QObject context;
    qint64 late = 0;
    int number = 0;
    for (auto _ : state) {
        Heartbeat heartbeat;
        bool done = false;
        bool created = false;
        QElapsedTimer clock;
        heartbeat.start();
        clock.start();
        keyStoreCall(
            &context, [label = QString::number(++number)] { return createDocumentKey(label, {}); },
            [&](const Result<KeyHolder, QString> &result) {
                created = result.ok();
                done = true;
            });
        if (!QTest::qWaitFor([&] { return done; }, 60000)) {
            state.SkipWithError("the key was not made within a minute");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        late = std::max(late, heartbeat.stop());
        if (!created) {
            state.SkipWithError("the key was not created");
            break;
        }
    }
    state.counters["heartbeat_late_ms"] = double(late);
    Keychain::install(nullptr);
}
BENCHMARK(BM_DocumentKeyGeneration)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15);

void BM_OpenKeysPane(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("ULVO_PRIVATE_KEYRING_SESSION")) {
        state.SkipWithError("run inside run-in-keyring-session.sh (a private keyring)");
        return;
    }
    Keychain::install(std::make_shared<SecretServiceKeychain>());
    // Repetitions share the keyring: each adds what the ones before left to add.
    const auto stored = listDocumentKeys();
    if (!stored) {
        state.SkipWithError("the keyring could not be read");
        Keychain::install(nullptr);
        return;
    }
    // Listing reads the items' attributes only, so the items need no real key behind them.
    for (auto i = qsizetype(stored.value().size()); i < state.range(0); ++i) {
        const std::optional<QByteArray> hash = randomAlphanumericBytes(20);
        KeychainAttributes attributes = documentkeys::keyMatch(hash.value_or(QByteArray()));
        attributes.insert(QStringLiteral("label"), QStringLiteral("Key %1").arg(i));
        attributes.insert(QStringLiteral("created"), QStringLiteral("2026-12-15T20:00:00.000Z"));
        if (!hash || !Keychain::shared()->add({QStringLiteral("Key %1").arg(i), attributes, "-"},
                                              attributes)) {
            state.SkipWithError("the keyring refused a key");
            Keychain::install(nullptr);
            return;
        }
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DocumentKeysPane pane;
        bool listed = false;
        QObject::connect(&pane, &DocumentKeysPane::keysReloaded, [&] { listed = true; });
        pane.resize(640, 560);
        pane.show();
        if (!QTest::qWaitFor([&] { return listed; }, 30000)) {
            state.SkipWithError("the keys were not listed within 30 s");
            break;
        }
        pane.repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (pane.tableView()->rowCount() != state.range(0)) {
            state.SkipWithError("the pane did not list every key");
            break;
        }
    }
    Keychain::install(nullptr);
}
BENCHMARK(BM_OpenKeysPane)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
