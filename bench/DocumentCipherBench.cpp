#include "documents/DocumentCipher.h"

#include <benchmark/benchmark.h>

// Every blob carries its own salt, so each call pays a full 4096-iteration key derivation: a
// project pays it once per secure value it seals anew or opens. The small case measures that
// per-value cost; the large one a whole encrypted project body.
static void BM_DocumentCipherRoundTrip(benchmark::State &state)
{
    const QByteArray plaintext(state.range(0), 'v');
    const QString secret = QStringLiteral("Ab3#xY9!kL0@pQ7%zR2^");
    for (auto _ : state) {
        const ulvo::CryptoResult blob = ulvo::encrypt(plaintext, secret);
        benchmark::DoNotOptimize(ulvo::decrypt(blob.bytes, secret));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DocumentCipherRoundTrip)->Arg(32)->Arg(4 << 20);
