/*
 * Draws the table, summary, statistics and resource use views on a canvas that may belong to a
 * window or a picture. The chart classes set their font, measure some sample texts, let a layout
 * function turn data and metrics into positions and draw those, less any scroll offset. For a
 * picture they reuse the metrics of the last own drawing, so it keeps the window's proportions.
 * The table is placed on a grid of equal cells instead, which a cache measures again when the
 * font, the characters or the resolution change.
 */
#include "views/view_drawing.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/drawing.h"

namespace fv {

namespace {

// Sets the font's bold bit until the guard goes.
class tBold {
public:
    explicit tBold(Canvas &canvas) : Target(canvas), Old(canvas.Font()) {
        tCanvasFont bold = Old;
        bold.Style |= 1;
        Target.SetFont(bold);
    }
    ~tBold() { Target.SetFont(Old); }
    // A copy would put the old font back a second time, perhaps over one set since.
    tBold(const tBold &) = delete;
    tBold &operator=(const tBold &) = delete;

private:
    Canvas &Target;
    tCanvasFont Old;
};

// Text on a transparent ground; the brush style is put back afterwards.
void ClearText(Canvas &canvas, int x, int y, const std::string &text) {
    const tBrushStyle old = canvas.BrushStyle();
    canvas.SetBrushStyle(tBrushStyle::Clear);
    canvas.TextOut(x, y, text);
    canvas.SetBrushStyle(old);
}

void Rect(Canvas &canvas, const tPixelRect &r, int dx, int dy) {
    // The offsets are scroll positions, hence subtracted.
    canvas.Rectangle(r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy);
}

} // namespace

void DrawAxis(Canvas &canvas, int x1, int y1, int x2, int y2, const std::vector<tAxisTick> &ticks,
              tLabelPlace place, int scrollX, int scrollY) {
    canvas.Line(x1 - scrollX, y1 - scrollY, x2 - scrollX, y2 - scrollY);
    for (const tAxisTick &tick : ticks) {
        const int x = tick.X - scrollX;
        const int y = tick.Y - scrollY;
        if (tick.Labelled) {
            // For a tick at 100 and a label 30 wide and 12 high, the centred label starts at 85
            // with its top on the axis; the other kind starts at 70 and 12 above the tick.
            const tTextSize size = canvas.TextExtent(tick.Label);
            if (place == tLabelPlace::CentredBelow)
                ClearText(canvas, x - size.Width / 2, y, tick.Label);
            else
                ClearText(canvas, x - size.Width, y - size.Height, tick.Label);
        }
        // A tick is a small cross, which suits horizontal and vertical axes alike; ticks without a
        // label get one too.
        canvas.Line(x - 3, y, x + 4, y);
        canvas.Line(x, y - 3, x, y + 4);
    }
}

// Boils a listing down to what its grid depends on: the longest line and the set of characters in
// it.
tTableCharacters TableCharactersOf(const std::vector<std::string> &lines) {
    tTableCharacters c;
    for (const std::string &line : lines) {
        c.Longest = std::max(c.Longest, line.size());
        // The cast keeps bytes above 127 from becoming negative indexes.
        for (char ch : line)
            c.Used[static_cast<unsigned char>(ch)] = true;
    }
    return c;
}

namespace {

tTableGrid MeasureGrid(Canvas &canvas, const tTableCharacters &characters) {
    tTableGrid grid;
    grid.LineHeight = std::max(1, canvas.TextExtent("A").Height);
    const std::array<bool, 256> &used = characters.Used;
    const std::size_t longest = characters.Longest;
    int narrowest = 0;
    int widest = 0;
    for (std::size_t ch = 0; ch < used.size(); ++ch) {
        if (!used[ch])
            continue;
        const char one = static_cast<char>(ch);
        // Characters are measured one at a time, and just those in use, so a glyph the listing
        // lacks cannot widen the cells.
        const int w = canvas.TextExtent(std::string_view(&one, 1)).Width;
        grid.Widths[ch] = w;
        // widest is still 0 at the first character, which then sets the lower limit as well.
        narrowest = widest == 0 ? w : std::min(narrowest, w);
        widest = std::max(widest, w);
    }
    grid.Cell = std::max(1, widest);
    // An "i" of 4 and a "W" of 10 pixels give cells of 10 and no fixed pitch. A listing without
    // characters counts as fixed pitch, with a cell of 1 and a width of 0.
    grid.FixedPitch = narrowest == widest;
    grid.Width = static_cast<int>(longest) * grid.Cell;
    return grid;
}

} // namespace

tTableGrid MeasureTableGrid(Canvas &canvas, const std::vector<std::string> &lines) {
    return MeasureGrid(canvas, TableCharactersOf(lines));
}

void tTableGridCache::SetResolution(int dpiX, int dpiY) {
    // The same font measures differently at another resolution, which the font comparison in
    // Measure would not notice.
    if (dpiX != DpiX || dpiY != DpiY)
        Valid = false;
    DpiX = dpiX;
    DpiY = dpiY;
}

const tTableGrid &tTableGridCache::Measure(Canvas &canvas, const std::vector<std::string> &lines) {
    tTableCharacters characters = TableCharactersOf(lines);
    // The text itself is no part of the key, so a listing whose numbers change keeps its grid
    // while the longest line and the characters used stay the same. The canvas must already carry
    // the font to measure.
    if (!Valid || !(canvas.Font() == Font) || !(characters == Characters)) {
        Grid = MeasureGrid(canvas, characters);
        Font = canvas.Font();
        Characters = characters;
        Valid = true;
    }
    // The reference is to the cache's own grid, which a later Measure may overwrite.
    return Grid;
}

int DrawTable(Canvas &canvas, const tScreen &doc, const std::vector<std::string> &lines,
              int scrollX, int scrollY, std::optional<tTextSize> shown, tTableGridCache *grids) {
    // Set before the grid is measured, since both ways of measuring use the canvas's current font.
    canvas.SetFont(CanvasFontOf(doc.TableFont));
    const tTableGrid grid = grids ? grids->Measure(canvas, lines) : MeasureTableGrid(canvas, lines);
    const int h = grid.LineHeight;
    const tBrushStyle old = canvas.BrushStyle();
    canvas.SetBrushStyle(tBrushStyle::Clear);
    // Lines and cells a whole line or cell away from the area shown: a glyph that reaches
    // beyond its box still does not reach into it.
    const auto outside = [&shown](long long from, int size, int tTextSize::*extent) {
        // Without a shown size nothing is skipped. With lines of 13 and a height of 300, a line at
        // -26 is skipped and one at -25 drawn; at the bottom 312 is drawn and 313 skipped.
        return shown && (from + 2LL * size <= 0 || from - size >= (*shown).*extent);
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int y = static_cast<int>(k) * h - scrollY;
        if (outside(y, h, &tTextSize::Height))
            continue;
        // With one width for all characters the columns line up by themselves, so a line goes out
        // in one call.
        if (grid.FixedPitch) {
            canvas.TextOut(-scrollX, y, lines[k]);
            continue;
        }
        const std::string &line = lines[k];
        for (std::size_t c = 0; c < line.size(); ++c) {
            // The ground is transparent, so a space would draw nothing.
            if (line[c] == ' ')
                continue;
            const int x = static_cast<int>(c) * grid.Cell - scrollX;
            if (outside(x, grid.Cell, &tTextSize::Width))
                continue;
            const std::string_view one(&line[c], 1);
            const int w = grid.Widths[static_cast<unsigned char>(line[c])];
            // Centres the character in its cell: an "i" of 4 in a cell of 10 starts 3 pixels in.
            canvas.TextOut(x + (grid.Cell - w) / 2, y, one);
        }
    }
    canvas.SetBrushStyle(old);
    return h;
}

void tSummaryDrawing::Draw(Canvas &canvas, const tScreen &doc, const tSummaryOptions &options,
                           const tAppearance &scheme, int clientWidth, int scrollY, bool picture) {
    Chart = BuildGanttChart(doc, options);
    canvas.SetFont(CanvasFontOf(doc.SummaryFont));
    // A picture asked for before any own drawing has no metrics to reuse and measures for itself.
    if (!picture || !Measured) {
        Metrics.ClientWidth = clientWidth;
        Metrics.RowHeight = canvas.TextExtent("M").Height;
        Metrics.NumberWidth = canvas.TextExtent("12345.67").Width;
        Metrics.LongestNameWidth = canvas.TextExtent(Chart.LongestName).Width;
        Measured = true;
    }
    HasData = true;
    if (!SummaryHasData(Chart, doc)) {
        canvas.TextOut(10, 10, NoDataYet);
        HasData = false;
        // Layout is left as the last drawing with data made it; HasData tells the two cases apart.
        return;
    }
    Layout = LayoutSummary(Chart, Metrics);
    const tSummaryLayout &l = Layout;
    const int s = scrollY;
    {
        // The braces end the bold font here, before the axis labels are drawn.
        tBold bold(canvas);
        ClearText(canvas, l.TitleText.X, l.TitleText.Y - s, Chart.Title);
    }
    canvas.Line(l.VerticalAxisTop.X, l.VerticalAxisTop.Y - s, l.BarOriginX, l.AxisY - s);
    // DrawAxis subtracts the scroll itself, so it gets unscrolled positions, unlike the Line call
    // above. The summary has no horizontal scroll, hence the 0.
    DrawAxis(canvas, l.BarOriginX, l.AxisY, l.BarEndX, l.AxisY, l.TimeScale,
             tLabelPlace::CentredBelow, 0, s);
    ClearText(canvas, l.TimeCaptionText.X, l.TimeCaptionText.Y - s, TimeAxisCaption(doc));
    for (std::size_t i = 0; i < Chart.Bars.size(); ++i) {
        // The layout was made from this chart, and its bars run in the same order.
        const tBarGeometry &g = l.Bars[i];
        ClearText(canvas, g.NameText.X, g.NameText.Y - s, Chart.Bars[i].Name);
        // The outer bar comes first, as the inner part and the mean marker are drawn over it.
        canvas.ApplyItem(scheme[apSummary]);
        Rect(canvas, g.Outer, 0, s);
        canvas.RestoreItem();
        // An inner part not marked visible takes the look of the outer bar.
        canvas.ApplyItem(scheme[g.InnerVisible ? apFiftyPercentBar : apSummary]);
        if (options.ShowInner)
            Rect(canvas, g.Inner, 0, s);
        canvas.RestoreItem();
        if (options.ShowMean) {
            // In the Gantt display the mean is a vertical line at the marker's left edge; in the
            // others the ellipse fills the marker's box.
            if (Chart.Time == tTimeDisplay::Gantt)
                canvas.Line(g.Marker.Left, g.Marker.Top - s, g.Marker.Left, g.Marker.Bottom - s);
            else
                canvas.Ellipse(g.Marker.Left, g.Marker.Top - s, g.Marker.Right,
                               g.Marker.Bottom - s);
        }
    }
}

void tStatisticsDrawing::Draw(Canvas &canvas, const tScreen &doc, const tStatisticsView &view,
                              const tStatisticsOptions &options, const tAppearance &scheme,
                              int clientWidth, int clientHeight, bool picture) {
    canvas.SetFont(CanvasFontOf(doc.GraphFont));
    if (!picture || !Measured) {
        Metrics.ClientWidth = clientWidth;
        Metrics.ClientHeight = clientHeight;
        Metrics.TextHeight = canvas.TextExtent(view.Title).Height;
        Metrics.CountWidth = canvas.TextExtent("Count ").Width;
        Metrics.TimeWidth = canvas.TextExtent("Time").Width;
        Measured = true;
    }
    // The metrics are stored before this return, so they are kept even when there is nothing to
    // draw yet.
    if (!view.HasData)
        return;
    Layout = LayoutStatistics(view, Metrics);
    const tStatisticsLayout &l = Layout;
    {
        tBold bold(canvas);
        ClearText(canvas, l.CountText.X, l.CountText.Y, "Count ");
        ClearText(canvas, l.TimeText.X, l.TimeText.Y, "Time");
    }
    DrawAxis(canvas, l.Left, l.Baseline, l.TimeAxisEnd, l.Baseline, l.TimeAxis,
             tLabelPlace::CentredBelow);
    DrawAxis(canvas, l.Left, l.Baseline, l.Left, l.Top, l.CountAxis, tLabelPlace::EndingAbove);
    {
        tBold bold(canvas);
        ClearText(canvas, l.TitleText.X, l.TitleText.Y, view.Title);
    }
    for (std::size_t i = 0; i < view.Lines.size(); ++i)
        ClearText(canvas, l.LineTexts[i].X, l.LineTexts[i].Y, view.Lines[i]);
    // The optional parts are drawn in this order, so the fifty percent bar and the mean circle lie
    // over the histogram.
    if (options.Histogram) {
        canvas.ApplyItem(scheme[apHistogram]);
        for (const tPixelRect &bar : l.Bars)
            Rect(canvas, bar, 0, 0);
        canvas.RestoreItem();
    }
    if (options.RunningTotal) {
        std::vector<tPoint> points;
        for (const tPixelPoint &p : l.RunningTotal)
            points.push_back({p.X, p.Y});
        canvas.Polyline(points);
    }
    if (options.Median) {
        const tPenStyle old = canvas.PenStyle();
        canvas.SetPenStyle(tPenStyle::Dotted);
        canvas.Line(l.MedianX, l.Baseline, l.MedianX, l.Top);
        // The dotted style is put back by hand, or the lines drawn after it would be dotted too.
        canvas.SetPenStyle(old);
    }
    if (options.FiftyPercent) {
        canvas.ApplyItem(scheme[apFiftyPercentBar]);
        Rect(canvas, l.FiftyPercent, 0, 0);
        canvas.RestoreItem();
    }
    if (options.Mean) {
        const tPixelRect &c = l.MeanCircle;
        canvas.Ellipse(c.Left, c.Top, c.Right, c.Bottom);
    }
}

void tResourceUseDrawing::Draw(Canvas &canvas, const tScreen &doc, const tAppearance &scheme,
                               int scrollX, int scrollY, bool picture) {
    View = BuildResourceUse(doc);
    canvas.SetFont(CanvasFontOf(doc.TimeLineFont));
    if (!picture || !Measured) {
        Metrics.RowHeight = canvas.TextExtent("M").Height;
        Metrics.BlockWidth = canvas.TextExtent("o").Width;
        Metrics.WidthOfM = canvas.TextExtent("M").Width;
        // The title is drawn in bold and so is measured in bold. This comes after the other
        // widths, which need the plain font, and the guard ends with the if block.
        tBold bold(canvas);
        Metrics.TitleWidth = canvas.TextExtent(ResourceUseTitle).Width;
        Measured = true;
    }
    // Runs for an empty view as well, because the message shown then takes the title's position.
    Layout = LayoutResourceUse(doc, View, Metrics);
    const tResourceUseLayout &l = Layout;
    const int h = scrollX;
    const int v = scrollY;
    if (View.Empty) {
        ClearText(canvas, l.TitleText.X - h, l.TitleText.Y - v, NoResources);
        return;
    }
    {
        tBold bold(canvas);
        ClearText(canvas, l.TitleText.X - h, l.TitleText.Y - v, ResourceUseTitle);
    }
    for (std::size_t i = 0; i < l.Charts.size(); ++i) {
        // Charts and View.Rows run in parallel, one chart for the row with the same index.
        const tResourceChartGeometry &g = l.Charts[i];
        ClearText(canvas, g.NameText.X - h, g.NameText.Y - v, View.Rows[i].Name);
        DrawAxis(canvas, l.PlotX, g.Base, l.PlotX, g.Top, g.Scale, tLabelPlace::EndingAbove, h, v);
        canvas.Line(l.PlotX - h, g.Base - v, g.BaseLineEnd - h, g.Base - v);
        canvas.ApplyItem(scheme[apHistogram]);
        for (const tPixelRect &bar : g.Bars)
            Rect(canvas, bar, h, v);
        canvas.RestoreItem();
    }
}

} // namespace fv
