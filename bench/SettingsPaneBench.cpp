// A keystroke in a settings field on the main thread, with the write of settings.json it
// leads to (goal: under 10 ms per iteration, the time reported). SettingsKeystroke times the
// keystroke alone (stored, announced, write deferred while typing goes on);
// SettingsKeystrokeAndSave also writes the file, as the end of an edit does.

#include "documents/ui/UlvoNetworkingSettingsController.h"
#include "records/GlobalSettings.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace ulvo;

namespace {

void typeInTimeout(benchmark::State &state, bool save)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("settings.json"));
    UlvoNetworkingSettingsController pane(GlobalSettings(makeDefaultGlobalOptions()), path);
    pane.show();
    QLineEdit *field = pane.timeoutField();
    field->setFocus();
    field->end(false);
    bool grow = true;
    for (auto _ : state) {
        // "60" and "605" in turn: every keystroke changes the value.
        QTest::keyClick(field, grow ? Qt::Key_5 : Qt::Key_Backspace);
        if (save)
            pane.commitEdits();
        grow = !grow;
    }
    pane.commitEdits();
}

void SettingsKeystroke(benchmark::State &state)
{
    typeInTimeout(state, false);
}
BENCHMARK(SettingsKeystroke)->Unit(benchmark::kMillisecond);

void SettingsKeystrokeAndSave(benchmark::State &state)
{
    typeInTimeout(state, true);
}
BENCHMARK(SettingsKeystrokeAndSave)->Unit(benchmark::kMillisecond);

} // namespace
