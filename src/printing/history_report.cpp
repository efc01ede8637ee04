// The patient history's pages: header, chart box and the visits table, split over as many pages as it needs.
#include "printing/history_report.h"

#include "printing/page_geometry.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// `text` as it is when it fits in `maxWidth` on the canvas's font, else cut at a character boundary
// and ended with "..." so that it fits.
std::string FitText(Canvas& canvas, const std::string& text, int maxWidth) {
    if (canvas.TextWidth(text) <= maxWidth) return text;
    static constexpr std::string_view ellipsis = "...";
    std::string kept = text;
    while (!kept.empty()) {
        // Drop one whole UTF-8 character: its continuation bytes (10xxxxxx), then its lead byte.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
        if (!kept.empty()) kept.pop_back();
        std::string candidate = kept + std::string(ellipsis);
        if (canvas.TextWidth(candidate) <= maxWidth) return candidate;
    }
    return std::string(ellipsis);
}

constexpr std::string_view Face = "Arial";
constexpr Rgb WarningRed = Red;
constexpr Rgb MissingGrey = Grey;
constexpr Rgb RowLineGrey = Silver;

// Room between a cell's text and its column's edges: three quarters of a blank each side.
int CellPadding(Canvas& c) {
    return TruncProduct(c.TextWidth(" "), 0.75f);
}

// Left edge and width of every column, from the widest text it holds.
struct ColumnPlan {
    std::vector<int> Left, Width;
    bool Cut = false;  // the table was wider than the page: every text is cut to its column
    int Right() const { return Left.empty() ? 0 : Left.back() + Width.back(); }
};

ColumnPlan PlanColumns(Canvas& c, const HistoryReportInputs& in, int left, int right) {
    const std::size_t n = in.Columns.size();
    const int pad = CellPadding(c) * 2;
    std::vector<int> natural(n);
    for (std::size_t k = 0; k < n; ++k) {
        int widest = c.TextWidth(in.Columns[k].Heading);
        if (!in.Columns[k].Stretch)
            for (const HistoryRow& row : in.Rows)
                if (k < row.Cells.size()) widest = std::max(widest, c.TextWidth(row.Cells[k]));
        natural[k] = widest + pad;
    }
    const int room = right - left;
    const int used = std::accumulate(natural.begin(), natural.end(), 0);
    const int stretching = static_cast<int>(std::count_if(
        in.Columns.begin(), in.Columns.end(), [](const HistoryColumn& col) { return col.Stretch; }));

    ColumnPlan plan;
    plan.Width = natural;
    if (used > room) {
        // Narrower than the texts need: every column gives up its share, and texts are cut.
        plan.Cut = true;
        for (int& w : plan.Width) w = static_cast<int>(static_cast<long long>(w) * room / std::max(1, used));
    } else if (stretching > 0) {
        // The room left goes to the stretching columns: first what each one's texts need, the
        // narrowest first, so that a short column (the clinician's) leaves its share to a long one (the
        // file's); what is still left is shared evenly.
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < n; ++k)
            if (in.Columns[k].Stretch) order.push_back(k);
        const auto needs = [&](std::size_t k) {
            int widest = 0;
            for (const HistoryRow& row : in.Rows)
                if (k < row.Cells.size()) widest = std::max(widest, c.TextWidth(row.Cells[k]) + pad);
            return std::max(0, widest - natural[k]);
        };
        std::vector<int> need(n, 0);
        for (std::size_t k : order) need[k] = needs(k);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return need[a] < need[b]; });
        int extra = room - used;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int share = extra / static_cast<int>(order.size() - i);
            const int given = std::min(need[order[i]], share);
            plan.Width[order[i]] += given;
            extra -= given;
        }
        for (std::size_t k : order) plan.Width[k] += extra / static_cast<int>(order.size());
    }
    int x = left;
    for (int w : plan.Width) {
        plan.Left.push_back(x);
        x += w;
    }
    return plan;
}

// The table's headings and rows [first, first + count) with its frame and lines, from `top` down.
void DrawTablePart(Canvas& c, const HistoryReportInputs& in, const ColumnPlan& plan,
                   const HistoryPageLayout& layout, int top, std::size_t first, int count) {
    const int th = c.TextHeight("X");
    const int rowHeight = layout.RowHeight, inset = (rowHeight - th) / 2;
    const int pad = CellPadding(c);
    const int left = plan.Left.empty() ? 0 : plan.Left.front(), right = plan.Right();
    const int bodyTop = top + layout.HeadingHeight;
    const int bodyRows = std::max(count, 1);
    const int bottom = bodyTop + bodyRows * rowHeight;
    const std::size_t n = in.Columns.size();

    const auto cellText = [&](std::size_t k, const std::string& text) {
        return plan.Cut || in.Columns[k].Stretch ? FitText(c, text, plan.Width[k] - 2 * pad) : text;
    };
    const auto writeCell = [&](std::size_t k, int y, const std::string& text) {
        const std::string shown = cellText(k, text);
        const int x = in.Columns[k].Numeric ? plan.Left[k] + plan.Width[k] - pad - c.TextWidth(shown)
                                            : plan.Left[k] + pad;
        c.TextOut(x, y, shown);
    };

    c.SetFontColor(Black);
    // Group headings, each centred over its columns, with a line under it.
    for (std::size_t k = 0; k < n;) {
        std::size_t end = k + 1;
        while (end < n && !in.Columns[k].Group.empty() && in.Columns[end].Group == in.Columns[k].Group) ++end;
        if (!in.Columns[k].Group.empty()) {
            const int a = plan.Left[k], b = plan.Left[end - 1] + plan.Width[end - 1];
            c.TextOut(ColumnCentredX(c, a, b, in.Columns[k].Group), top + inset, in.Columns[k].Group);
            c.MoveTo(a, top + rowHeight);
            c.LineTo(b, top + rowHeight);
        }
        k = end;
    }
    for (std::size_t k = 0; k < n; ++k) writeCell(k, top + rowHeight + inset, in.Columns[k].Heading);

    c.Rectangle(left, top, right, bottom);
    c.MoveTo(left, bodyTop);
    c.LineTo(right, bodyTop);
    // A line where the group changes, so each condition's five values read as one block.
    for (std::size_t k = 1; k < n; ++k) {
        if (in.Columns[k].Group == in.Columns[k - 1].Group) continue;
        c.MoveTo(plan.Left[k], top);
        c.LineTo(plan.Left[k], bottom);
    }

    if (count == 0) {
        c.TextOut(left + pad, bodyTop + inset, in.EmptyText);
        return;
    }
    for (int r = 0; r < count; ++r) {
        const HistoryRow& row = in.Rows[first + static_cast<std::size_t>(r)];
        const int y = bodyTop + r * rowHeight;
        if (r > 0) {
            c.SetPenColor(RowLineGrey);
            c.MoveTo(left + 1, y);
            c.LineTo(right - 1, y);
            c.SetPenColor(Black);
        }
        c.SetFontColor(row.Greyed ? MissingGrey : Black);
        for (std::size_t k = 0; k < n && k < row.Cells.size(); ++k) writeCell(k, y + inset, row.Cells[k]);
    }
    c.SetFontColor(Black);
}

}  // namespace

HistoryPageLayout LayOutHistoryPages(Canvas& canvas, std::size_t rowCount) {
    const ReportGeometry g(canvas);
    HistoryPageLayout layout;
    layout.ChartLeft = g.x(0.05);
    layout.ChartRight = g.x(0.95);
    layout.ChartTop = g.y(0.125);
    layout.ChartBottom = g.y(0.5f);
    layout.FirstTableTop = g.y(0.525);
    layout.NextTableTop = g.y(0.06);
    layout.TableBottom = g.y(0.94);

    canvas.SetFont(HistoryTableFace, HistoryTableSize, false);
    layout.RowHeight = TruncProduct(canvas.TextHeight("X"), 1.35);
    layout.HeadingHeight = 2 * layout.RowHeight;
    const auto fits = [&](int top) {
        return std::max(1, (layout.TableBottom - top - layout.HeadingHeight) / layout.RowHeight);
    };

    std::size_t left = rowCount;
    int capacity = fits(layout.FirstTableTop);
    do {
        const int rows = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(capacity)));
        layout.RowsPerPage.push_back(rows);
        left -= static_cast<std::size_t>(rows);
        capacity = fits(layout.NextTableTop);
    } while (left > 0);
    return layout;
}

void DrawHistoryReport(Canvas& canvas, const HistoryReportInputs& inputs) {
    canvas.ResetForJob(Face, 10);
    const ReportGeometry g(canvas);
    const HistoryPageLayout layout = LayOutHistoryPages(canvas, inputs.Rows.size());
    const int pages = static_cast<int>(layout.RowsPerPage.size());

    canvas.SetFont(HistoryTableFace, HistoryTableSize, false);
    const ColumnPlan plan = PlanColumns(canvas, inputs, g.x(0.05), g.x(0.95));
    const int unit = std::max(1, canvas.TextHeight("X") / 16);

    std::size_t first = 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0) canvas.NewPage();
        canvas.ResetForJob(Face, 10);
        canvas.SetPenWidth(unit);
        if (page == 0) {
            canvas.SetFontSize(12);
            constexpr std::string_view title = "Voranel (KESTO) Patient History";
            canvas.TextOut(ReportCentredX(canvas, title), g.y(0.02), title);
            canvas.SetFontSize(10);
            const std::string printed = "Printed: " + inputs.TodayText;
            canvas.TextOut(ReportCentredX(canvas, printed), g.y(0.042), printed);
            canvas.TextOut(g.x(0.05), g.y(0.07), inputs.PatientLine);
            if (!inputs.Warning.empty()) {
                canvas.SetFontBold(true);
                canvas.SetFontColor(WarningRed);
                canvas.TextRect(g.x(0.05), g.y(0.088), g.x(0.95), g.y(0.118), inputs.Warning);
                canvas.SetFontBold(false);
                canvas.SetFontColor(Black);
            }
            if (inputs.DrawChart) {
                inputs.DrawChart(canvas, layout.ChartLeft, layout.ChartTop, layout.ChartRight,
                                 layout.ChartBottom);
                // Whatever the chart left, the table starts from the job's state.
                canvas.ResetForJob(Face, 10);
                canvas.SetPenWidth(unit);
            }
        } else {
            canvas.TextOut(g.x(0.05), g.y(0.03), inputs.PatientLine + " (continued)");
        }

        canvas.SetFont(HistoryTableFace, HistoryTableSize, false);
        const int rows = layout.RowsPerPage[static_cast<std::size_t>(page)];
        DrawTablePart(canvas, inputs, plan, layout, page == 0 ? layout.FirstTableTop : layout.NextTableTop,
                      first, rows);
        first += static_cast<std::size_t>(rows);

        const std::string footer = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
        canvas.TextOut(ReportCentredX(canvas, footer), g.y(0.965), footer);
    }
    canvas.SetPenWidth(1);
}
