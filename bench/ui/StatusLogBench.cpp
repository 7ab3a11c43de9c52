// The cost of refreshing the open line of the status box as the log grows: the export refreshes
// it every 75 rows, so it must not grow with the lines already shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <string>

#include "export/RunHost.h"
#include "export/StatusDisplay.h"
#include "ui/StatusLogView.h"

namespace {

// Shows the log in a real text box, as the main window does.
class BoxHost : public vorlanex::IRunHost {
public:
    explicit BoxHost(QTextEdit& box) : m_view(box) {}
    void CollectSettings(vorlanex::TConnInfo&, vorlanex::MiscOptions&) override {}
    std::string TemplateFilePath() const override { return {}; }
    void StatusLogChanged(const vorlanex::TStatusLog& log, size_t firstChanged) override {
        m_view.Render(log, firstChanged);
    }
    void StatusLogScrolled(const vorlanex::TStatusLog&) override { m_view.Scroll(); }

private:
    vorlanex::StatusLogView m_view;
};

void ReplaceLastStatusLine(benchmark::State& state) {
    QTextEdit box;
    box.setUndoRedoEnabled(false);
    BoxHost host(box);
    vorlanex::TStatusDisplay status(&host);
    for (int i = 0; i < state.range(0); ++i)
        status.LogStatus("table " + std::to_string(i) + ": ", std::to_string(i), true);
    status.LogStatus("the open table: ", "0", true);
    long rows = 0;
    for (auto _ : state) {
        rows += 75;
        status.ReplaceLastStatusLine("the open table: ", std::to_string(rows));
    }
    state.counters["lines"] = static_cast<double>(status.Log().Lines().size());
}
BENCHMARK(ReplaceLastStatusLine)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
