// Painting the model document onto a Canvas: every element kind with its texts, lamps, gauge and
// marks, connector arrow heads and labels, pictures, the critical path overlay and the flash of the
// connections a tick moved transactions along. Also the geometry the painter and the editor share
// on top of model/geometry.h: clipping a connector at its box, the model's extents and the zoom
// that fits them into a window.
//
// A paint takes the session's view state, appearance scheme and kept text extents through its
// tDrawContext. Painting writes back what it measures: the cached text and caption extents of
// elements, a label's right and bottom, a connector's end points. While the view's
// DrawingToMetafile is set nothing is measured; the extents kept from the last screen paint are
// used (the widths and heights of "0" and "Copy" in the context's tTextCache).
//
// Pictures: the core knows only an element's picture size. The GUI reads image files; it sets the
// session's picture reader, and may set its missing-picture dialog to show its "Missing or bad
// image file" dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/appearance.h"
#include "model/canvas.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/lists.h"
#include "model/messages.h"

namespace fv {

// Text extents kept for painting into a metafile, where nothing is measured.
struct tTextCache {
    tTextSize Zero; // "0"
    tTextSize Copy; // "Copy"
};

// What a paint needs to know beyond the document: the session's view state, scheme and kept
// extents (which must outlive the context), and the facts of the run.
struct tDrawContext {
    tDrawContext(const tViewState &view, const tAppearance &scheme, tTextCache &texts)
        : View(view), Scheme(scheme), Texts(texts) {}

    const tViewState &View;
    const tAppearance &Scheme;
    tTextCache &Texts;       // measured on the screen, used while painting into a metafile
    bool RunDisplay = false; // a run is in progress or paused with results: run-time texts
    bool Running = false;    // the tick loop is executing: connectors are not painted
    long double Clock = 0;   // the simulation clock
    const tElement *Selected = nullptr;
    // The critical path to draw under the elements, in path order; empty for none.
    std::vector<const tElement *> CriticalPath;
};

// The element at the document's selected position, or none.
const tElement *SelectedElement(const tScreen &doc);

// Text flags of the block kinds. Bit 0 queue counts, 1 completed count, 2 timing, 3 next block
// choice, 4 work time.
inline constexpr int TextFlagsProcess = 31;
inline constexpr int TextFlagsStart = 14;
inline constexpr int TextFlagsSync = 15;
inline constexpr int TextFlagsAssemble = 14;
inline constexpr int TextFlagsEnd = 2;
int TextFlagsOf(const tBlock &block);
// Appearance item of a block: start 0, process 1, sync 2, assembly 3, end 4.
int AppearanceItemOf(const tBlock &block);

// The document's painting: pending appearance steps undone, the critical path, then every element
// without owner from the last position to the first. A failure in one element is reported to the
// sink (its message, then "BLOWUP !!!") and painting goes on.
void DrawDocument(tScreen &doc, Canvas &canvas, const tDrawContext &ctx, MessageSink &sink);

// One element by its class; box false leaves out the box itself (texts over a picture).
void DrawElement(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx, bool box);
void DrawBlock(tBlock &block, tScreen &doc, Canvas &canvas, const tDrawContext &ctx, bool box);
void DrawBlockText(tBlock &block, int flags, tScreen &doc, Canvas &canvas, const tDrawContext &ctx);
void DrawConnector(tConnector &c, tScreen &doc, Canvas &canvas, const tDrawContext &ctx);
void DrawLabel(tLabel &label, Canvas &canvas, const tDrawContext &ctx);
void DrawCompound(tCompound &compound, tScreen &doc, Canvas &canvas, const tDrawContext &ctx,
                  bool box);
// The old kinds: a plain picture element and a plain line.
void DrawImageElement(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx, bool box);
void DrawLineElement(tLine &line, Canvas &canvas, const tDrawContext &ctx);
// The picture of an element that ShowsPicture, with its caption underneath unless overlay is on.
void DrawPicture(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx);
// Shadow, box and frame (or the end and start marks) of appearance item k around a world rectangle;
// the caller has applied item k.
void DrawBoxFrame(Canvas &canvas, const tDrawContext &ctx, int item, const tWorldRect &r);
void DrawLamps(const tBlock &block, const tScreen &doc, Canvas &canvas, const tDrawContext &ctx);
void DrawGauge(const tBlock &block, const tScreen &doc, Canvas &canvas, const tDrawContext &ctx);
void DrawCornerCount(const tBlock &block, const tScreen &doc, Canvas &canvas,
                     const tDrawContext &ctx);
void DrawCriticalPath(const std::vector<const tElement *> &path, Canvas &canvas,
                      const tDrawContext &ctx);

// The graph font scaled by the view's zoom.
tCanvasFont GraphFont(const tScreen &doc, const tViewState &view);
tCanvasFont CanvasFontOf(const tFontRecord &font);

struct tWorldPoint {
    int X = 0, Y = 0;
    bool operator==(const tWorldPoint &) const = default;
};

enum class tConnectorEnd { Source, Target };

// Where the connector's segment meets the border of the box at one end (its owner's box when it
// belongs to a compound node); none when it does not meet it or the end is missing.
std::optional<tWorldPoint> ClipToBox(const tConnector &c, tConnectorEnd end);

// The arrow head at a tip for a connector coming from a source point. Theta (degrees) is the
// direction from the tip back to the source; the wings lie 10 units from the tip at theta +- 15
// degrees.
struct tArrowHead {
    long double Theta = 0;
    tPointR WingPlusR, WingMinusR; // before rounding
    tWorldPoint Tip, WingPlus, WingMinus;
};
tArrowHead ArrowHead(tWorldPoint tip, tWorldPoint source);

// Bounding box of all elements with picture captions; (0, 0, 0, 0) for an empty document.
tWorldRect Extents(const tScreen &doc);
// The view's SnapToGrid for every element.
void SnapAll(tScreen &doc, const tViewState &view);
// The zoom that fits extents into a client rectangle with a margin fraction: the smaller of the two
// axis ratios, each rounded to the 6-byte real. An axis of zero or negative extent does not limit
// the zoom; 1 when neither does.
long double FitScale(const tWorldRect &extents, const tWorldRect &client, long double margin);
// The Fit to window command's model part: moves the drawing to (g, g), g = grid size div 2 + 1,
// snaps every element, and sets the view's zoom so that it fits a client area. False, with nothing
// changed, for a document without elements.
bool FitToWindow(tScreen &doc, tViewState &view, int clientWidth, int clientHeight);

// Draws the collected move segments with an inverting pen 3 wide, waits (the GUI waits for one 300
// ms timer period), draws them again to erase them, and empties the list.
void FlashMoves(Canvas &canvas, tRectList &moves, const std::function<void()> &wait);

// Pictures.
enum class tMissingPictureChoice : std::uint8_t { ShowAgain = 0, JustBeep = 1, Ignore = 2 };
// "Show this box again", "Just beep", "Ignore it".
const char *MissingPictureChoiceText(tMissingPictureChoice choice);
// Reads an image file into a bitmap (size and image); false when it cannot.
using tPictureReader = std::function<bool(const std::string &fileName, tBitmap &picture)>;
// Shows the "Missing or bad image file" dialog for an element and returns the choice it ends with.
using tMissingPictureDialog = std::function<tMissingPictureChoice(
    const std::string &nodeName, const std::string &fileName, tMissingPictureChoice current)>;
// How a session reads pictures; the front end sets the reader and the dialog.
struct tPictureHooks {
    tPictureReader Reader;
    // Without it, LoadPicture reports the failure to its sink as a warning.
    tMissingPictureDialog MissingDialog;
    // The choice last made in the missing-picture dialog; lasts as long as the session.
    tMissingPictureChoice Choice = tMissingPictureChoice::ShowAgain;
};
// Loads the element's picture file; a failure leaves the normal box and is reported as the
// missing-picture choice says. Returns whether the picture is loaded.
bool LoadPicture(tElement &e, tPictureHooks &hooks, MessageSink &sink);

} // namespace fv
