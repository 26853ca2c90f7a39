// The message list with 10,000 rows: filling it as the main window does, and sorting it by a
// column, both ways, as a click on a heading does.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "platform/commctl/ListView.h"

namespace {

using namespace platform::commctl;

struct Host : platform::ui::Container {
  QWidget* ContainerWidget() const override { return const_cast<QWidget*>(&window); }
  QWidget window;
};

void AddColumns(ListView& lv) {
  auto& c = lv.ColumnHeaders();
  c.Add(0, "Subject", "Subject", 2000);
  c.Add(0, "Flags", "Flags", 557, lvwColumnCenter);
  c.Add(0, "From", "From", 1440, lvwColumnCenter);
  c.Add(0, "Date", "Date Received", 1670, lvwColumnCenter);
  c.Add(0, "Size", "Size", 720, lvwColumnRight);
}

// Row i of a mailbox: subjects and senders in no particular order, dates rising.
void Fill(ListView& lv, int rows) {
  for (int i = 0; i < rows; ++i) {
    unsigned h = unsigned(i) * 2654435761u;
    std::string n = std::to_string(i);
    ListItem& item = lv.ListItems().Add(0, "MSG" + n, "Re: subject " + std::to_string(h % 9973), "Old", "Old");
    item.SetSubItems(1, i % 7 == 0 ? "U" : "R");
    item.SetSubItems(2, "sender" + std::to_string((h >> 8) % 613) + "@example.org");
    item.SetSubItems(3, "2026-" + std::to_string(10 + i % 3) + "-1" + std::to_string(i % 10) + " 12:" + std::to_string(10 + i % 50));
    item.SetSubItems(4, std::to_string(h % 300) + "KB");
  }
}

constexpr int kRows = 10000;

void BM_FillUnsorted(benchmark::State& state) {
  Host host;
  ListView lv{host};
  AddColumns(lv);
  host.window.show();
  for (auto _ : state) {
    lv.ListItems().Clear();
    Fill(lv, kRows);
    QApplication::processEvents();  // the view lays the rows out and paints
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FillUnsorted)->Unit(benchmark::kMillisecond);

// The same rows added between BeginUpdate and EndUpdate: the view takes them in one go.
void BM_FillInOneUpdate(benchmark::State& state) {
  Host host;
  ListView lv{host};
  AddColumns(lv);
  host.window.show();
  for (auto _ : state) {
    lv.ListItems().Clear();
    lv.BeginUpdate();
    Fill(lv, kRows);
    lv.EndUpdate();
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FillInOneUpdate)->Unit(benchmark::kMillisecond);

// Sorting on while the rows arrive: each goes where the sort puts it.
void BM_FillSorted(benchmark::State& state) {
  Host host;
  ListView lv{host};
  AddColumns(lv);
  lv.SetSortKey(0);
  lv.SetSorted(true);
  host.window.show();
  for (auto _ : state) {
    lv.ListItems().Clear();
    Fill(lv, kRows);
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FillSorted)->Unit(benchmark::kMillisecond);

// A heading click: sort by column (0 = Subject ... 4 = Size), flipping the order each time, with a
// selection that follows its rows.
void BM_SortByColumn(benchmark::State& state) {
  Host host;
  ListView lv{host};
  AddColumns(lv);
  lv.SetMultiSelect(true);
  Fill(lv, kRows);
  for (int i = 1; i <= kRows; i += 97) lv.ListItems()(i).SetSelected(true);
  host.window.show();
  QApplication::processEvents();
  lv.SetSortKey(int(state.range(0)));
  lv.SetSorted(true);
  int order = lvwAscending;
  for (auto _ : state) {
    order = order == lvwAscending ? lvwDescending : lvwAscending;
    lv.SetSortOrder(order);
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
