// The own drawings of the result windows, written against the model's Canvas so that the window,
// its clipboard picture and the tests' recording canvas get the same calls: the Table's lines, the
// Summary's bars, the Statistics window's histogram and the Resource Use charts. What is drawn
// comes from fv_results; these routines only place it, measuring text on the canvas.
//
// Each drawing keeps the font measures of its last screen paint. A picture for the clipboard
// (picture = true) reuses them instead of measuring again, so the picture has the layout the
// window showed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/appearance.h"
#include "model/canvas.h"
#include "model/document.h"
#include "results/resource_views.h"
#include "results/statistics.h"
#include "results/summary.h"
#include "views/result_options.h"

namespace fv {

// Where an axis writes its labels: centred with their top on the tick, or ending at the tick
// with their bottom on it.
enum class tLabelPlace { CentredBelow, EndingAbove };

// An axis line from (x1, y1) to (x2, y2) with a cross of 3 pixels each way at every tick and the
// labels of the labelled ticks; every y is shifted up by scrollY, every x left by scrollX.
void DrawAxis(Canvas &canvas, int x1, int y1, int x2, int y2, const std::vector<tAxisTick> &ticks,
              tLabelPlace place, int scrollX = 0, int scrollY = 0);

// The listing's character grid in the font in use: the listing pads its columns with blanks, so
// every character takes one cell as wide as the widest character the lines hold; the columns then
// line up in any font. In a fixed-pitch font the cell is the font's own advance and each line is
// written whole.
struct tTableGrid {
    int Cell = 1;       // width of one character cell
    int LineHeight = 1; // text height of "A"
    bool FixedPitch = true;
    int Width = 0;                 // the longest line's width
    std::array<int, 256> Widths{}; // of each character the lines hold
};
// Measures the grid in the canvas's current font.
tTableGrid MeasureTableGrid(Canvas &canvas, const std::vector<std::string> &lines);

// What of a listing its grid depends on besides the font: the characters its lines hold and the
// length of the longest.
struct tTableCharacters {
    std::array<bool, 256> Used{};
    std::size_t Longest = 0;
    bool operator==(const tTableCharacters &) const = default;
};
tTableCharacters TableCharactersOf(const std::vector<std::string> &lines);

// The grid as last measured on one device, measured again only when the canvas's font, the
// device's resolution or the listing's characters change (a run changes the digits of a listing,
// seldom which characters it holds).
class tTableGridCache {
public:
    void SetResolution(int dpiX, int dpiY);
    const tTableGrid &Measure(Canvas &canvas, const std::vector<std::string> &lines);

private:
    bool Valid = false;
    int DpiX = 0, DpiY = 0;
    tCanvasFont Font;
    tTableCharacters Characters;
    tTableGrid Grid;
};

// The listing's lines in the table font, line k at (-scrollX, k x h - scrollY), each character in
// its cell of the grid (centred); returns h, the text height of "A". Given the size of the area
// shown (from 0, 0), what lies a line or a cell or more outside it is left out; given a cache of
// the device drawn on, the grid comes from it.
int DrawTable(Canvas &canvas, const tScreen &doc, const std::vector<std::string> &lines,
              int scrollX, int scrollY, std::optional<tTextSize> shown = std::nullopt,
              tTableGridCache *grids = nullptr);

class tSummaryDrawing {
public:
    // Rebuilds the bar list and draws it in the summary font; scrollY is the vertical scroll
    // position.
    void Draw(Canvas &canvas, const tScreen &doc, const tSummaryOptions &options,
              const tAppearance &scheme, int clientWidth, int scrollY, bool picture);

    // As the last Draw left them.
    bool HasData = false;
    tGanttChart Chart;
    tSummaryLayout Layout; // valid while HasData
    tSummaryMetrics Metrics;
    bool Measured = false;
};

class tStatisticsDrawing {
public:
    void Draw(Canvas &canvas, const tScreen &doc, const tStatisticsView &view,
              const tStatisticsOptions &options, const tAppearance &scheme, int clientWidth,
              int clientHeight, bool picture);

    tStatisticsLayout Layout; // valid after a Draw of a view with data
    tStatisticsMetrics Metrics;
    bool Measured = false;
};

class tResourceUseDrawing {
public:
    void Draw(Canvas &canvas, const tScreen &doc, const tAppearance &scheme, int scrollX,
              int scrollY, bool picture);

    tResourceUseView View;
    tResourceUseLayout Layout;
    tResourceUseMetrics Metrics;
    bool Measured = false;
};

} // namespace fv
