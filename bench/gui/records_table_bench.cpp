// The records table over a million records on the offscreen platform: how long it takes to
// open (shown and painted), to scroll a page, to sort by a slot, and the memory it adds,
// beside what the records model itself costs to take the text in this same run.
// Usage: records_table_bench [records]   (default 1,000,000)

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <malloc.h>

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>

#include "model/records_table.h"
#include "model/text_records.h"
#include "view/records_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Resident memory in MB, from Linux's /proc (the bench runs there only).
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0 / (1 << 20);
}

// Heap memory in use, in MB: what resident memory counts less what the allocator keeps of
// freed blocks (a sort's keys, once freed, stay resident).
double HeapMb()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1 << 20);
}

QString Log(int records)
{
    QStringList lines;
    lines.reserve(records);
    for (int i = 0; i < records; ++i) {
        const QString time = QStringLiteral("%1:%2:%3 ")
                                 .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        const QString data =
            QStringLiteral("%1").arg((i * 2654435761u) & 0xffffffffu, 8, 16, QLatin1Char('0'));
        if (i % 3 == 0)
            lines << time + QStringLiteral("qz4rb x abcd 12 ") + data +
                         QStringLiteral("9c0d1a2b3c4d");
        else
            lines << time + QStringLiteral("qz4ra x abcde 7 ") + data + QStringLiteral("7a8b1c2d");
    }
    return lines.join(u'\n');
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::stoi(argv[1]) : 1000000;
    const QString text = Log(records);

    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    const double bare = ResidentMb();
    auto start = Clock::now();
    document.setPlainText(text);
    const double documentMs = Ms(start);
    const double withText = ResidentMb();
    start = Clock::now();
    orvens::TextRecords model(&document);
    document.setPlainText(text);  // the model takes the text as the window's box would
    const double modelMs = Ms(start);
    const double withModel = ResidentMb();
    const double heapWithModel = HeapMb();
    std::printf("records in the model: %d\n", model.RecordCount());

    start = Clock::now();
    auto* window = new orvens::RecordsWindow(model);
    window->show();
    window->grab();  // painted once
    const double openMs = Ms(start);
    const double withTable = ResidentMb();
    const double heapWithTable = HeapMb();

    QScrollBar* bar = window->verticalScrollBar();
    const int pages = 50;
    start = Clock::now();
    for (int i = 1; i <= pages; ++i) {
        bar->setValue(bar->maximum() / (pages + 1) * i);
        window->viewport()->grab();
    }
    const double pageMs = Ms(start) / pages;

    start = Clock::now();
    window->sortByColumn(orvens::RecordsTable::FirstSlot + 2, Qt::AscendingOrder);
    window->viewport()->grab();
    const double sortMs = Ms(start);
    const double sorted = ResidentMb();
    const double heapSorted = HeapMb();

    const double modelMb = withModel - withText;
    std::printf("document: %.0f ms; records model: %.0f ms, %.1f MB (document %.1f MB)\n",
                documentMs, modelMs, modelMb, withText - bare);
    std::printf("table open: %.1f ms (%.3f x the model's take), %.1f MB (%.1f %% of the model)\n",
                openMs, openMs / modelMs, withTable - withModel,
                100.0 * (withTable - withModel) / modelMb);
    std::printf("page scroll: %.2f ms\n", pageMs);
    std::printf("sort by slot 2: %.0f ms (%.3f x the model's take), table then %.1f MB (%.1f %%)\n",
                sortMs, sortMs / modelMs, sorted - withModel,
                100.0 * (sorted - withModel) / modelMb);
    std::printf("heap in use by the table: %.1f MB open, %.1f MB sorted (%.1f %% of the model)\n",
                heapWithTable - heapWithModel, heapSorted - heapWithModel,
                100.0 * (heapSorted - heapWithModel) / modelMb);
    delete window;
    return 0;
}
