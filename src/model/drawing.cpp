/*
 * Paints the model document through a Canvas and fits it to a window. DrawDocument passes elements
 * without an owner to DrawElement, which picks the painter by C++ type; a block is then built up
 * from frame, gauge, text, lamps and corner count. Painting also writes to the model: connector
 * ends are recomputed, and outside metafile output text sizes are cached in the elements and in
 * ctx.Texts. Metafile output measures nothing and positions captions, labels and counts from those
 * cached sizes, so a measuring paint has to come first. The remaining functions compute extents
 * and zoom, flash moves and load element pictures.
 */
#include "model/drawing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <utility>

#include "model/appearance.h"
#include "model/real.h"
#include "model/text.h"

namespace fv {

namespace {

// Margins, offsets, lamp, gauge and stop-circle sizes are in world units and are added before
// conversion to screen coordinates. LabelPadding and OldBoxCornerRadius are multiplied by the zoom
// where they are used, and LabelLength counts characters.
constexpr int TextMargin = 5;
constexpr int ShadowOffset = 8;
constexpr int LampRadius = 4;
constexpr int LampInset = 6;
constexpr int GaugeHeight = 10;
constexpr int StopCircleRadius = 7;
constexpr int LabelPadding = 7;
constexpr int OldBoxCornerRadius = 15;
constexpr long double ArrowSide = 10;
constexpr long double ArrowSpread = 15; // degrees
// The differences compared with this come from integer points, so they are either exactly 0 or at
// least 1 in size; the tolerance just avoids an exact comparison of reals.
constexpr long double ZeroDifference = 1e-10L;
constexpr int LabelLength = 10;

// Cached extents and coordinates are 16-bit fields; a huge text or zoom must not wrap them.
std::int16_t ToInt16(long long v) {
    // 40000 becomes 32767 here, where a plain cast would give -25536 and turn a wide text into a
    // negative width.
    return static_cast<std::int16_t>(std::clamp<long long>(
        v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// False while drawing to a metafile. Cached sizes then keep the values of the last measuring paint
// and are still used to place text.
bool Measuring(const tDrawContext &ctx) {
    return !ctx.View.DrawingToMetafile;
}

// Scales a font size by the zoom and rounds to a whole number: 8 at zoom 1.5 gives 12. A very
// small zoom can give 0.
int Scaled(const tViewState &view, int size) {
    return static_cast<int>(RoundHalfEven(static_cast<long double>(size) * view.Zoom));
}

// The enumerator value is the index, so the array must stay in the order of tNextQueue. A new
// choice needs both an entry here and a higher bound in the test, or it shows as an empty text.
const char *NextQueueShortName(tNextQueue choice) {
    static const char *const names[] = {"Sho", "Wai", "Cpy", "Ran", "Spi", "Rot", "Nam"};
    return choice < 7 ? names[choice] : "";
}

// Keeps the brush style for the lifetime of the guard.
class tBrushStyleKeeper {
public:
    explicit tBrushStyleKeeper(Canvas &canvas) : Target(canvas), Style(canvas.BrushStyle()) {}
    ~tBrushStyleKeeper() { Target.SetBrushStyle(Style); }
    tBrushStyleKeeper(const tBrushStyleKeeper &) = delete;
    tBrushStyleKeeper &operator=(const tBrushStyleKeeper &) = delete;

private:
    // Held by reference: the canvas must outlive the guard.
    Canvas &Target;
    tBrushStyle Style;
};

// The scaled font is selected before measuring, so the cached extents are those of the name at the
// current zoom.
void DrawNameAt(tElement &e, const tScreen &doc, Canvas &canvas, const tDrawContext &ctx,
                const tWorldRect &r) {
    canvas.SetFont(GraphFont(doc, ctx.View));
    canvas.TextOut(ctx.View.ScreenX(r.Left + TextMargin), ctx.View.ScreenY(r.Top + TextMargin),
                   e.Name);
    if (Measuring(ctx)) {
        tTextSize size = canvas.TextExtent(e.Name);
        e.TextWidth = ToInt16(size.Width);
        e.TextHeight = ToInt16(size.Height);
    }
}

// Draws the head as an outline; the tip is given again as the last point to close the triangle.
void DrawArrowHead(const tArrowHead &head, Canvas &canvas, const tDrawContext &ctx) {
    tPoint tip{ctx.View.ScreenX(head.Tip.X), ctx.View.ScreenY(head.Tip.Y)};
    canvas.Polyline({tip,
                     {ctx.View.ScreenX(head.WingPlus.X), ctx.View.ScreenY(head.WingPlus.Y)},
                     {ctx.View.ScreenX(head.WingMinus.X), ctx.View.ScreenY(head.WingMinus.Y)},
                     tip});
}

// Source and Target must be set, and Left to Bottom must already hold the current ends;
// DrawConnector sees to both. The label of the source's queue choice sits at 0.4 of the way and
// the assembly label at 0.6, so one connector can carry both without their centres meeting.
void DrawConnectorLabels(const tConnector &c, const tScreen &doc, Canvas &canvas,
                         const tDrawContext &ctx) {
    canvas.SetFont(GraphFont(doc, ctx.View));
    if (Measuring(ctx)) {
        ctx.Texts.Zero = canvas.TextExtent("0");
        ctx.Texts.Copy = canvas.TextExtent("Copy");
    }
    // Added to screen coordinates, so it has to be scaled here; the conversion functions do not
    // see it.
    const int pad =
        static_cast<int>(RoundHalfEven(static_cast<long double>(ctx.View.Zoom) * LabelPadding));
    // The width is estimated as characters times the width of "0", so "12/30" counts as five zeros
    // and "Master" as six. One cached metric is thus enough to place any such text when nothing
    // can be measured.
    auto numericSize = [&ctx](const std::string &text) {
        return tTextSize{static_cast<int>(text.size()) * ctx.Texts.Zero.Width,
                         ctx.Texts.Zero.Height};
    };
    // Centres the text at fraction t of the line: with Left 100, Right 200 and t 0.4 the world x
    // is 140, and half the text width is taken off after conversion. The shape goes first because
    // its fill would cover the text.
    auto label = [&](const std::string &text, long double t, tTextSize size, bool ellipse) {
        int ax = ctx.View.ScreenX(c.Left + RoundHalfEven((c.Right - c.Left) * t)) - size.Width / 2;
        int ay = ctx.View.ScreenY(c.Top + RoundHalfEven((c.Bottom - c.Top) * t)) - size.Height / 2;
        if (ellipse)
            canvas.Ellipse(ax - pad, ay - pad, ax + pad + size.Width, ay + pad + size.Height);
        else
            canvas.Rectangle(ax - pad, ay - pad, ax + pad + size.Width, ay + pad + size.Height);
        canvas.TextOut(ax, ay, text);
    };

    if (const tBlock *source = c.Source->AsBlock()) {
        const tNode &n = source->Node();
        if (n.NextQueue == nqCopyAll) {
            label(CutTo("Copy", LabelLength), 0.4L, ctx.Texts.Copy, false);
        } else if (n.NextQueue == nqRandom) {
            // 32 bits wide because several 16-bit weights can add up to more than 32767. A
            // connector of weight 3 leaving a node with weights 3, 5 and 2 reads "3/10".
            std::int32_t sum = 0;
            for (std::int16_t w : n.Weights)
                sum += w;
            std::string text = CutTo(IntText(c.Weight) + "/" + IntText(sum), LabelLength);
            label(text, 0.4L, numericSize(text), false);
        } else if (n.NextQueue == nqRotation) {
            std::string text = CutTo(IntText(c.Weight), LabelLength);
            label(text, 0.4L, numericSize(text), true);
        }
    }
    // Tested apart from the source's queue choice, so this label can appear in addition to one of
    // those above. A count of zero or less reads "Master".
    if (const tBlock *target = c.Target->AsBlock();
        target && target->Node().Kind == tNodeKind::AssemblePoint) {
        std::string text = CutTo(
            c.AssemblyCount > 0 ? IntText(c.AssemblyCount) : std::string("Master"), LabelLength);
        label(text, 0.6L, numericSize(text), false);
    }
}

} // namespace

// Gives null both for -1 and for a position past the end of the list, so callers can use Selected
// without checking it.
const tElement *SelectedElement(const tScreen &doc) {
    if (doc.Selected < 0 || doc.Selected >= doc.Count())
        return nullptr;
    return doc.At(doc.Selected);
}

tCanvasFont CanvasFontOf(const tFontRecord &font) {
    return tCanvasFont{font.FaceName, font.Size, font.Style, font.Colour};
}

tCanvasFont GraphFont(const tScreen &doc, const tViewState &view) {
    tCanvasFont font = CanvasFontOf(doc.GraphFont);
    font.Size = Scaled(view, font.Size);
    return font;
}

// The choice follows the kind of the block's run-time record, not the element's own Kind field.
// The result is the bit mask that DrawBlockText reads.
int TextFlagsOf(const tBlock &block) {
    switch (block.Node().Kind) {
    case tNodeKind::Process:
        return TextFlagsProcess;
    case tNodeKind::StartPoint:
        return TextFlagsStart;
    case tNodeKind::SyncPoint:
        return TextFlagsSync;
    case tNodeKind::AssemblePoint:
        return TextFlagsAssemble;
    case tNodeKind::EndPoint:
        return TextFlagsEnd;
    }
    return 0;
}

int AppearanceItemOf(const tBlock &block) {
    switch (block.Node().Kind) {
    case tNodeKind::StartPoint:
        return apStartPoint;
    case tNodeKind::Process:
        return apProcess;
    case tNodeKind::SyncPoint:
        return apSyncPoint;
    case tNodeKind::AssemblePoint:
        return apAssemblyPoint;
    case tNodeKind::EndPoint:
        return apEndPoint;
    }
    return apProcess;
}

// The critical path is painted first so that the elements lie over it. The document is not const
// because the painters refresh measured sizes and connector ends as they go.
void DrawDocument(tScreen &doc, Canvas &canvas, const tDrawContext &ctx, MessageSink &sink) {
    canvas.RestoreAll();
    DrawCriticalPath(ctx.CriticalPath, canvas, ctx);
    for (int position = doc.Count() - 1; position >= 0; --position) {
        tElement *e = doc.At(position);
        // Reports which element failed by count, position and name. For a standard exception it
        // follows the message with the error text; for anything else it is the only report.
        auto blowup = [&] {
            sink.Show("count=" + IntText(doc.Count()) + ", ndx=" + IntText(position) + "-" +
                          e->Name,
                      "BLOWUP !!!", tIcon::Error);
        };
        // The guard is inside the loop, so an element that throws is reported and the ones after
        // it are still painted.
        try {
            // A member of a compound is not painted by itself; the compound stands for it.
            if (e->Owner)
                continue;
            // With Overlay on, the element's normal painter runs over the picture with box false,
            // which leaves out the frame that would hide it.
            if (e->ShowsPicture()) {
                DrawPicture(*e, doc, canvas, ctx);
                if (ctx.View.Overlay)
                    DrawElement(*e, doc, canvas, ctx, false);
            } else {
                DrawElement(*e, doc, canvas, ctx, true);
            }
        } catch (const std::exception &error) {
            sink.Show(error.what(), "Error", tIcon::Error);
            blowup();
        } catch (...) {
            blowup();
        }
    }
}

// The order of the tests matters: a tConnector is also a tLine, so testing for tLine first would
// draw connectors as plain lines without arrow or labels. What matches no test is a plain picture
// element.
void DrawElement(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx, bool box) {
    if (auto *connector = dynamic_cast<tConnector *>(&e))
        DrawConnector(*connector, doc, canvas, ctx);
    else if (auto *line = dynamic_cast<tLine *>(&e))
        DrawLineElement(*line, canvas, ctx);
    else if (auto *label = dynamic_cast<tLabel *>(&e))
        DrawLabel(*label, canvas, ctx);
    else if (auto *compound = dynamic_cast<tCompound *>(&e))
        DrawCompound(*compound, doc, canvas, ctx, box);
    else if (tBlock *block = e.AsBlock())
        DrawBlock(*block, doc, canvas, ctx, box);
    else
        DrawImageElement(e, doc, canvas, ctx, box);
}

// The main rectangle uses the pen and brush already on the canvas, so the caller applies the
// appearance item first. The shadow is painted before it, shifted right and down, so that the box
// covers all but the shifted strip.
void DrawBoxFrame(Canvas &canvas, const tDrawContext &ctx, int item, const tWorldRect &r) {
    if (ctx.View.Shadows) {
        tAppliedItem shadow(canvas, ctx.Scheme, item);
        canvas.SetPenColour(ColourBlack);
        canvas.SetBrushColour(ColourBlack);
        canvas.Rectangle(
            ctx.View.ScreenX(r.Left + ShadowOffset), ctx.View.ScreenY(r.Top + ShadowOffset),
            ctx.View.ScreenX(r.Right + ShadowOffset), ctx.View.ScreenY(r.Bottom + ShadowOffset));
    }
    const int l = ctx.View.ScreenX(r.Left), t = ctx.View.ScreenY(r.Top),
              rr = ctx.View.ScreenX(r.Right), b = ctx.View.ScreenY(r.Bottom);
    canvas.Rectangle(l, t, rr, b);
    // The bevel offsets are added after conversion, so its lines stay the same number of pixels
    // from the box at any zoom. White on the outer left and top with grey on the outer right and
    // bottom looks raised; the inner lines use the colours the other way round. The early return
    // means framed boxes get no start or end bar.
    if (ctx.View.Frames) {
        tAppliedItem frame(canvas, ctx.Scheme, item);
        const std::uint32_t pen = canvas.PenColour();
        canvas.SetPenColour(ColourSilver);
        canvas.Rectangle(l, t, rr + 1, b + 1);
        canvas.SetPenColour(ColourWhite);
        canvas.MoveTo(l - 1, b + 1);
        canvas.LineTo(l - 1, t - 1);
        canvas.LineTo(rr + 2, t - 1);
        canvas.MoveTo(l + 1, b - 1);
        canvas.LineTo(rr - 1, b - 1);
        canvas.LineTo(rr - 1, t);
        canvas.SetPenColour(ColourGrey);
        canvas.MoveTo(l - 1, b + 1);
        canvas.LineTo(rr + 1, b + 1);
        canvas.LineTo(rr + 1, t - 2);
        canvas.MoveTo(l + 1, b - 2);
        canvas.LineTo(l + 1, t + 1);
        canvas.LineTo(rr - 1, t + 1);
        canvas.SetPenColour(pen);
        return;
    }
    // The integer division TextMargin / 2 gives 2, so the bar stands two world units inside the
    // right edge for an end point and inside the left edge for a start point.
    if (item == apEndPoint) {
        const int x = ctx.View.ScreenX(r.Right - TextMargin / 2) - 1;
        canvas.Line(x, t, x, b);
    } else if (item == apStartPoint) {
        const int x = ctx.View.ScreenX(r.Left + TextMargin / 2);
        canvas.Line(x, t, x, b);
    }
}

// The order is frame, gauge, text: both the frame and the gauge are filled and would hide text
// written earlier. With box false the gauge, text and lamps are still painted, over the picture.
void DrawBlock(tBlock &block, tScreen &doc, Canvas &canvas, const tDrawContext &ctx, bool box) {
    const int item = AppearanceItemOf(block);
    tAppliedItem applied(canvas, ctx.Scheme, item);
    const tWorldRect r = block.Bounds();
    if (box)
        DrawBoxFrame(canvas, ctx, item, r);
    const bool process = block.Node().IsProcess();
    if (process && ctx.RunDisplay)
        DrawGauge(block, doc, canvas, ctx);
    DrawBlockText(block, TextFlagsOf(block), doc, canvas, ctx);
    // DrawBlockText has just set TextHeight afresh in a measuring paint, so the extra 10 is added
    // once per paint and does not pile up.
    if (process) {
        // Outside screen painting the cached height is not measured again, so it must not grow.
        if (Measuring(ctx))
            block.TextHeight = ToInt16(block.TextHeight + 10);
        // A process waiting for resources is crossed out from corner to corner.
        if (ctx.RunDisplay && block.Node().WaitingForResources) {
            const int l = ctx.View.ScreenX(r.Left), t = ctx.View.ScreenY(r.Top),
                      rr = ctx.View.ScreenX(r.Right), b = ctx.View.ScreenY(r.Bottom);
            canvas.Line(l, t, rr, b);
            canvas.Line(l, b, rr, t);
        }
    }
}

// Writes the name, a status or settings line and, for a process with resource needs, a third line.
// In flags, bit 1 shows the three queue counts, 2 the completed count, 4 the time, 8 the
// next-queue choice and 16 the work time; 1, 2 and 16 count during a run display, 4 and 8
// otherwise.
void DrawBlockText(tBlock &block, int flags, tScreen &doc, Canvas &canvas,
                   const tDrawContext &ctx) {
    const tNode &n = block.Node();
    const tWorldRect r = block.Bounds();
    // Without a background fill the text leaves the gauge, or the picture under an overlay,
    // visible.
    canvas.SetBrushStyle(tBrushStyle::Clear);

    std::string line2;
    // With flags 1 and 2 set, 12 completed and queues of 3, 1 and 0 give "12 [3:1:0]"; a carrier
    // holding 2 adds " {2}".
    if (ctx.RunDisplay) {
        if (flags & 2)
            line2 += IntText(n.Completed) + " ";
        if (flags & 1)
            line2 += "[" + IntText(n.InputQueue.Count()) + ":" + IntText(n.WorkStack.Count()) +
                     ":" + IntText(n.OutputQueue.Count()) + "]";
        if (n.IsCarrier)
            line2 += " {" + IntText(n.LoadQueue.Count()) + "}";
        if ((flags & 16) && n.WorkTime > 0)
            line2 += " " + RealText(n.WorkTime, 6, 2);
    } else {
        if (flags & 4) {
            if (n.Distribution == distOneShot)
                line2 = "OneShot";
            else
                line2 +=
                    Trim(RealText(n.Mean, 10, 1)) + "(" + Trim(RealText(n.Variance, 10, 1)) + ")";
            // Assigned, not appended: for these two kinds "ASAP" replaces the time text built just
            // above. The queue choice and the interrupt star can still follow it.
            if (n.Kind == tNodeKind::SyncPoint || n.Kind == tNodeKind::AssemblePoint)
                line2 = "ASAP";
        }
        if (flags & 8)
            line2 += std::string("-") + NextQueueShortName(n.NextQueue);
        if (n.CanInterrupt)
            line2 += " *";
    }

    const tCanvasFont font = GraphFont(doc, ctx.View);
    canvas.SetFont(font);
    // Lines are spaced by the font size, not by a measured height, so they fall in the same places
    // when drawing to a metafile. Line two is one font size plus 10 world units below the top of
    // the box, line three two sizes plus 15.
    const int s = font.Size;
    const int x = ctx.View.ScreenX(r.Left + TextMargin);
    const bool measure = Measuring(ctx);

    canvas.TextOut(x, ctx.View.ScreenY(r.Top + TextMargin), block.Name);
    int width = 0;
    if (measure) {
        tTextSize size = canvas.TextExtent(block.Name);
        width = size.Width;
        block.TextHeight = ToInt16(size.Height);
    }

    if (!line2.empty())
        canvas.TextOut(x, s + ctx.View.ScreenY(r.Top + 2 * TextMargin), line2);
    if (measure) {
        tTextSize size = canvas.TextExtent(line2);
        width = std::max(width, size.Width);
        block.TextHeight = ToInt16(2 * size.Height + TextMargin);
    }

    std::string line3;
    if (n.IsProcess() && !n.Needs.Empty()) {
        if (ctx.RunDisplay)
            line3 = "Block(" + Trim(RealText(n.ResourceWaitTime, 6, 2)) + ")";
        else
            line3 = DispositionName(n.Disposition);
    }
    if (!line3.empty())
        canvas.TextOut(x, 2 * s + ctx.View.ScreenY(r.Top + 3 * TextMargin), line3);
    // The width kept is that of the widest line, while the height counts three lines even if some
    // are empty: with an "X" 13 high it is 3 * 13 + 10 = 49, and DrawBlock makes that 59 for a
    // process.
    if (measure) {
        width = std::max(width, canvas.TextExtent(line3).Width);
        block.TextWidth = ToInt16(width);
        block.TextHeight = ToInt16(3 * canvas.TextExtent("X").Height + 2 * TextMargin);
    }

    // The lamps are told apart by their fill colour, so the brush must be solid again before they
    // are drawn.
    canvas.SetBrushStyle(tBrushStyle::Solid);
    if (ctx.RunDisplay)
        DrawLamps(block, doc, canvas, ctx);
    if (n.Kind == tNodeKind::SyncPoint || n.IsStartLike())
        DrawCornerCount(block, doc, canvas, ctx);
}

void DrawLamps(const tBlock &block, const tScreen &doc, Canvas &canvas, const tDrawContext &ctx) {
    const tNode &n = block.Node();
    const tWorldRect r = block.Bounds();
    const std::uint32_t brush = canvas.BrushColour();
    auto lamp = [&](int cx, int cy, bool on) {
        canvas.SetBrushColour(on ? ColourWhite : ColourSilver);
        canvas.Ellipse(ctx.View.ScreenX(cx - LampRadius), ctx.View.ScreenY(cy - LampRadius),
                       ctx.View.ScreenX(cx + LampRadius), ctx.View.ScreenY(cy + LampRadius));
    };
    // The right lamp tells whether the node is on schedule at the current clock, the left one
    // whether it accepts work; white is yes, silver no. A centre 6 units from the edges with
    // radius 4 leaves a gap of 2.
    lamp(r.Right - LampInset, r.Top + LampInset, OnSchedule(n, doc, ctx.Clock));
    lamp(r.Left + LampInset, r.Top + LampInset, Accepts(n, doc, ctx.Clock));
    canvas.SetBrushColour(brush);
}

// The filled part is the share of the clock time the node has worked: 30 of 120 gives 0.25, or 25
// pixels of a box 100 pixels wide.
void DrawGauge(const tBlock &block, const tScreen &doc, Canvas &canvas, const tDrawContext &ctx) {
    const tNode &n = block.Node();
    const tWorldRect r = block.Bounds();
    long double fraction = 0;
    // Before the first tick the gauge stays empty. The second test prevents a division by zero
    // when ClockTick itself is zero or less.
    if (ctx.Clock >= doc.ClockTick && ctx.Clock > 0)
        fraction = static_cast<long double>(n.WorkTime) / ctx.Clock;
    // A gauge never reaches outside its box, whatever the counters say.
    if (!(fraction >= 0))
        fraction = 0;
    // The negated test above also turns a NaN into 0. That has to happen before this line, since
    // std::min would pass the NaN on to the integer cast below.
    fraction = std::min<long double>(fraction, 1);
    const int l = ctx.View.ScreenX(r.Left), t = ctx.View.ScreenY(r.Bottom - GaugeHeight),
              rr = ctx.View.ScreenX(r.Right), b = ctx.View.ScreenY(r.Bottom);
    // The gauge item's brush colour paints the whole bar and its pen colour the worked part; both
    // are used as fill colours.
    const tAppearanceItem &gauges = ctx.Scheme[apGauges];
    const std::uint32_t brush = canvas.BrushColour();
    canvas.SetBrushColour(ColourOfIndex(gauges.BrushColour));
    canvas.Rectangle(l, t, rr, b);
    canvas.SetBrushColour(ColourOfIndex(gauges.PenColour));
    canvas.Rectangle(l, t, l + static_cast<int>(std::trunc(fraction * (rr - l))), b);
    canvas.SetBrushColour(brush);
}

// Right-aligns the count in the bottom right corner: the start is moved left by characters times
// the width of "0", so two characters at 7 pixels move it 14. Nodes that are neither sync nor
// start points get no count.
void DrawCornerCount(const tBlock &block, const tScreen &doc, Canvas &canvas,
                     const tDrawContext &ctx) {
    const tNode &n = block.Node();
    std::string text;
    if (const tSyncPoint *sync = AsSync(&n))
        text = SignedText("-", sync->Gather, "");
    else if (const tStartPoint *start = AsStart(&n))
        text = SignedText("P", start->StartCount, "");
    else
        return;
    text = CutTo(text, LabelLength);
    canvas.SetFont(GraphFont(doc, ctx.View));
    if (Measuring(ctx))
        ctx.Texts.Zero = canvas.TextExtent("0");
    const tWorldRect r = block.Bounds();
    tBrushStyleKeeper keep(canvas);
    canvas.SetBrushStyle(tBrushStyle::Clear);
    canvas.TextOut(ctx.View.ScreenX(r.Right - TextMargin) -
                       static_cast<int>(text.size()) * ctx.Texts.Zero.Width,
                   ctx.View.ScreenY(r.Bottom - TextMargin) - ctx.Texts.Zero.Height, text);
}

// The members are skipped by DrawDocument, so this box and name are all that is painted for the
// group.
void DrawCompound(tCompound &compound, tScreen &doc, Canvas &canvas, const tDrawContext &ctx,
                  bool box) {
    tAppliedItem applied(canvas, ctx.Scheme, apCompoundNode);
    const tWorldRect r = compound.Bounds();
    if (box)
        DrawBoxFrame(canvas, ctx, apCompoundNode, r);
    DrawNameAt(compound, doc, canvas, ctx, r);
}

// The text is measured in the unscaled font because Right and Bottom are world coordinates: Left
// 100 with a text 60 wide gives Right 160 at any zoom. Scaling the font first would make the
// stored size change with the zoom.
void DrawLabel(tLabel &label, Canvas &canvas, const tDrawContext &ctx) {
    const tCanvasFont saved = canvas.Font();
    tCanvasFont font = CanvasFontOf(label.Font);
    canvas.SetFont(font);
    if (Measuring(ctx)) {
        tTextSize size = canvas.TextExtent(label.Text);
        label.Right = ToInt16(label.Left + size.Width);
        label.Bottom = ToInt16(label.Top + size.Height);
    }
    font.Size = Scaled(ctx.View, font.Size);
    canvas.SetFont(font);
    // The selection box lies one world unit outside the label and is painted before the text,
    // which its fill would otherwise cover.
    if (ctx.Selected == &label)
        canvas.Rectangle(ctx.View.ScreenX(label.Left - 1), ctx.View.ScreenY(label.Top - 1),
                         ctx.View.ScreenX(label.Right + 1), ctx.View.ScreenY(label.Bottom + 1));
    {
        tBrushStyleKeeper keep(canvas);
        canvas.SetBrushStyle(tBrushStyle::Clear);
        canvas.TextOut(ctx.View.ScreenX(label.Left), ctx.View.ScreenY(label.Top), label.Text);
    }
    canvas.SetFont(saved);
}

void DrawImageElement(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx,
                      bool box) {
    // The picture itself is painted by the document; with pictures hidden the box shows.
    if (e.ShowsPicture())
        return;
    const tWorldRect r = e.Bounds();
    if (box) {
        const int radius = static_cast<int>(
            RoundHalfEven(static_cast<long double>(ctx.View.Zoom) * OldBoxCornerRadius));
        canvas.RoundRect(ctx.View.ScreenX(r.Left), ctx.View.ScreenY(r.Top),
                         ctx.View.ScreenX(r.Right), ctx.View.ScreenY(r.Bottom), radius, radius);
    }
    DrawNameAt(e, doc, canvas, ctx, r);
}

void DrawLineElement(tLine &line, Canvas &canvas, const tDrawContext &ctx) {
    canvas.Line(ctx.View.ScreenX(line.Left), ctx.View.ScreenY(line.Top),
                ctx.View.ScreenX(line.Right), ctx.View.ScreenY(line.Bottom));
}

void DrawPicture(tElement &e, tScreen &doc, Canvas &canvas, const tDrawContext &ctx) {
    const tWorldRect b = e.Bounds();
    const int l = ctx.View.ScreenX(b.Left), t = ctx.View.ScreenY(b.Top),
              r = ctx.View.ScreenX(b.Right), bottom = ctx.View.ScreenY(b.Bottom);
    canvas.StretchDraw(l, t, r, bottom, e.Picture);
    canvas.SetFont(GraphFont(doc, ctx.View));
    // Measured even when Overlay leaves the caption out, because Extents also reads these sizes.
    if (Measuring(ctx)) {
        tTextSize size = canvas.TextExtent(e.Name);
        e.CaptionWidth = ToInt16(size.Width);
        e.CaptionHeight = ToInt16(size.Height);
    }
    if (!ctx.View.Overlay) {
        tBrushStyleKeeper keep(canvas);
        canvas.SetBrushStyle(tBrushStyle::Clear);
        canvas.TextOut((l + r) / 2 - e.CaptionWidth / 2, bottom, e.Name);
    }
}

// The ends are refreshed from the centres of both elements at each paint, so connectors follow
// moved blocks. This must precede ClipToBox, which reads them. The line runs from centre to
// centre; since connectors stand after their blocks in the list, the boxes are painted later and
// cover its inner parts.
void DrawConnector(tConnector &c, tScreen &doc, Canvas &canvas, const tDrawContext &ctx) {
    if (ctx.Running || !c.Source || !c.Target)
        return;
    tAppliedItem applied(canvas, ctx.Scheme, apConnection);
    c.Left = ToInt16(c.Source->CentreX());
    c.Top = ToInt16(c.Source->CentreY());
    c.Right = ToInt16(c.Target->CentreX());
    c.Bottom = ToInt16(c.Target->CentreY());
    canvas.Line(ctx.View.ScreenX(c.Left), ctx.View.ScreenY(c.Top), ctx.View.ScreenX(c.Right),
                ctx.View.ScreenY(c.Bottom));

    if (std::optional<tWorldPoint> p = ClipToBox(c, tConnectorEnd::Target)) {
        // A carrier stop gets a circle at the target's border in place of the arrowhead, and the
        // return leaves out the labels too.
        if (c.LoadUnload >= 0) {
            canvas.Ellipse(ctx.View.ScreenX(p->X - StopCircleRadius),
                           ctx.View.ScreenY(p->Y - StopCircleRadius),
                           ctx.View.ScreenX(p->X + StopCircleRadius),
                           ctx.View.ScreenY(p->Y + StopCircleRadius));
            return;
        }
        DrawArrowHead(ArrowHead(*p, {c.Left, c.Top}), canvas, ctx);
    }
    // A connector with an end inside a compound shows no labels.
    if (!c.Source->Owner && !c.Target->Owner)
        DrawConnectorLabels(c, doc, canvas, ctx);
}

// Null entries are skipped, and fewer than two points draw nothing. The line is 6 wider than a
// connector's pen, so it shows as a band on both sides; the pen width is left at 1 afterwards.
void DrawCriticalPath(const std::vector<const tElement *> &path, Canvas &canvas,
                      const tDrawContext &ctx) {
    std::vector<tPoint> points;
    for (const tElement *e : path)
        if (e)
            points.push_back({ctx.View.ScreenX(e->CentreX()), ctx.View.ScreenY(e->CentreY())});
    if (points.size() < 2)
        return;
    canvas.SetPenWidth(ctx.Scheme[apConnection].PenWidth + 6);
    canvas.Polyline(points);
    canvas.SetPenWidth(1);
}

// Tests the left, top, right and bottom edges in turn and returns the first crossing, so at a
// corner the earlier edge wins. A connector from (60, 30) to (260, 30) meets a target box spanning
// 200 to 320 and 0 to 60 at (200, 30). If no edge is met, as when both centres lie inside the box,
// the result is empty.
std::optional<tWorldPoint> ClipToBox(const tConnector &c, tConnectorEnd end) {
    const tElement *e = end == tConnectorEnd::Source ? c.Source : c.Target;
    if (!e)
        return std::nullopt;
    const tWorldRect b = e->Bounds();
    const tPointR from{static_cast<long double>(c.Left), static_cast<long double>(c.Top)};
    const tPointR to{static_cast<long double>(c.Right), static_cast<long double>(c.Bottom)};
    auto pt = [](int x, int y) {
        return tPointR{static_cast<long double>(x), static_cast<long double>(y)};
    };
    const std::pair<tPointR, tPointR> edges[] = {
        {pt(b.Left, b.Top), pt(b.Left, b.Bottom)},
        {pt(b.Left, b.Top), pt(b.Right, b.Top)},
        {pt(b.Right, b.Bottom), pt(b.Right, b.Top)},
        {pt(b.Left, b.Bottom), pt(b.Right, b.Bottom)},
    };
    for (const auto &[p1, p2] : edges) {
        tPointR hit;
        tIntersectResult result = Intersect(from, to, p1, p2, hit);
        if (result == isHit || result == isEndPoint)
            return tWorldPoint{static_cast<int>(RoundHalfEven(hit.X)),
                               static_cast<int>(RoundHalfEven(hit.Y))};
    }
    return std::nullopt;
}

// Theta is the direction from the tip back to the source, in degrees with y growing downwards; the
// wings lie 15 degrees to either side, 10 units long. Tip (200, 30) and source (60, 30) give Theta
// 180 and wings rounded to (190, 27) and (190, 33).
tArrowHead ArrowHead(tWorldPoint tip, tWorldPoint source) {
    tArrowHead head;
    const long double dx = static_cast<long double>(tip.X) - source.X;
    const long double dy = static_cast<long double>(tip.Y) - source.Y;
    // Level and upright lines are handled first, which keeps dx = 0 out of the division below.
    // Coinciding points also end here, with 180. For the rest, atan covers half a turn, so 180 is
    // added when the tip is right of the source.
    if (std::fabs(dy) < ZeroDifference)
        head.Theta = dx >= 0 ? 180 : 0;
    else if (std::fabs(dx) < ZeroDifference)
        head.Theta = dy <= 0 ? 90 : -90;
    else
        head.Theta =
            std::atan(dy / dx) * 180 / std::numbers::pi_v<long double> + (dx > 0 ? 180 : 0);
    auto wing = [&](long double degrees) {
        const long double a = degrees * std::numbers::pi_v<long double> / 180;
        return tPointR{tip.X + ArrowSide * std::cos(a), tip.Y + ArrowSide * std::sin(a)};
    };
    auto rounded = [](const tPointR &p) {
        return tWorldPoint{static_cast<int>(RoundHalfEven(p.X)),
                           static_cast<int>(RoundHalfEven(p.Y))};
    };
    head.Tip = tip;
    head.WingPlusR = wing(head.Theta + ArrowSpread);
    head.WingMinusR = wing(head.Theta - ArrowSpread);
    head.WingPlus = rounded(head.WingPlusR);
    head.WingMinus = rounded(head.WingMinusR);
    return head;
}

tWorldRect Extents(const tScreen &doc) {
    if (doc.Count() == 0)
        return {};
    // Starts inside out so that the first element replaces all four sides.
    tWorldRect ext{32767, 32767, -32767, -32767};
    for (int i = 0; i < doc.Count(); ++i) {
        const tElement &e = *doc.At(i);
        tWorldRect b = e.Bounds();
        if (e.ShowsPicture()) {
            // Makes room for the caption under a picture: one and a half times its height below,
            // so 13 adds 20, and half its width to each side of the centre if it is wider than the
            // picture.
            b.Bottom += static_cast<int>(RoundHalfEven(e.CaptionHeight * 1.5L));
            b.Left = std::min(b.Left, e.CentreX() - e.CaptionWidth / 2);
            b.Right = std::max(b.Right, e.CentreX() + e.CaptionWidth / 2);
        }
        ext.Left = std::min(ext.Left, b.Left);
        ext.Top = std::min(ext.Top, b.Top);
        ext.Right = std::max(ext.Right, b.Right);
        ext.Bottom = std::max(ext.Bottom, b.Bottom);
    }
    return ext;
}

// Works on the stored rectangles, not on Bounds, so members of compounds are snapped as well.
void SnapAll(tScreen &doc, const tViewState &view) {
    for (int i = 0; i < doc.Count(); ++i) {
        tElement &e = *doc.At(i);
        tWorldRect r{e.Left, e.Top, e.Right, e.Bottom};
        view.SnapToGrid(r);
        e.Left = ToInt16(r.Left);
        e.Top = ToInt16(r.Top);
        e.Right = ToInt16(r.Right);
        e.Bottom = ToInt16(r.Bottom);
    }
}

// The margin is a share of the client width and is taken off twice on both axes. With client 1000
// x 600, margin 0.05 and extents 1800 x 2000, m is 50, the ratios are 0.5 and 0.25, and the
// smaller one is returned so that both axes fit. An axis without extent is ignored; with neither,
// the scale is 1.
long double FitScale(const tWorldRect &extents, const tWorldRect &client, long double margin) {
    const long double width = client.Right - client.Left;
    const long double height = client.Bottom - client.Top;
    const long double m = std::trunc(margin * width);
    const long double ew = extents.Right - extents.Left;
    const long double eh = extents.Bottom - extents.Top;
    std::optional<long double> sx, sy;
    if (ew > 0)
        sx = RoundReal48((width - 2 * m) / ew);
    if (eh > 0)
        sy = RoundReal48((height - 2 * m) / eh);
    if (sx && sy)
        return *sx < *sy ? *sx : *sy;
    if (sx)
        return *sx;
    if (sy)
        return *sy;
    return 1;
}

// Changes the model as well as the view: the drawing is moved so that its top left corner lies at
// (g, g), 6 for a grid of 10. Snapping can shift edges, so the extents are taken again before the
// zoom is computed. An empty document returns false and leaves the zoom alone.
bool FitToWindow(tScreen &doc, tViewState &view, int clientWidth, int clientHeight) {
    if (doc.Count() == 0)
        return false;
    const int g = view.GridSize / 2 + 1;
    tWorldRect ext = Extents(doc);
    for (int i = 0; i < doc.Count(); ++i)
        doc.At(i)->Move(g - ext.Left, g - ext.Top);
    SnapAll(doc, view);
    ext = Extents(doc);
    view.Zoom = static_cast<float>(FitScale({0, 0, ext.Right + g, ext.Bottom + g},
                                            {0, 0, clientWidth - 1, clientHeight - 1}, 0));
    return true;
}

// Inverting the same pixels twice brings the old picture back, so the second pass must repeat the
// first exactly and wait must not repaint the canvas in between. The segments are used as canvas
// coordinates. The list is emptied at the end so that the same moves do not flash again.
void FlashMoves(Canvas &canvas, tRectList &moves, const std::function<void()> &wait) {
    if (moves.Count() == 0)
        return;
    const int width = canvas.PenWidth();
    const tPenMode mode = canvas.PenMode();
    canvas.SetPenWidth(3);
    canvas.SetPenMode(tPenMode::Inverting);
    for (const tSegment &s : moves)
        canvas.Line(s.X1, s.Y1, s.X2, s.Y2);
    if (wait)
        wait();
    for (const tSegment &s : moves)
        canvas.Line(s.X1, s.Y1, s.X2, s.Y2);
    canvas.SetPenMode(mode);
    canvas.SetPenWidth(width);
    moves.Clear();
}

const char *MissingPictureChoiceText(tMissingPictureChoice choice) {
    switch (choice) {
    case tMissingPictureChoice::ShowAgain:
        return "Show this box again";
    case tMissingPictureChoice::JustBeep:
        return "Just beep";
    case tMissingPictureChoice::Ignore:
        return "Ignore it";
    }
    return "";
}

// The old picture is dropped first, so a failure leaves the element without one and its normal box
// shows. An element with no file name returns false without any notice.
bool LoadPicture(tElement &e, tPictureHooks &hooks, MessageSink &sink) {
    e.PictureLoaded = false;
    e.Picture = tBitmap{};
    if (e.PictureFile.empty())
        return false;
    // The reader fills a local bitmap, so a read that fails halfway leaves nothing in the element.
    tBitmap picture;
    bool loaded = false;
    if (hooks.Reader) {
        try {
            loaded = hooks.Reader(e.PictureFile, picture);
        } catch (const std::exception &) {
            loaded = false; // a bad file is a missing picture, never a failed load or
                            // paint
        }
    }
    if (loaded) {
        e.Picture = std::move(picture);
        e.PictureLoaded = true;
        return true;
    }
    // The dialog's answer is stored in the hooks and so applies to later missing pictures too.
    // Without a dialog the warning goes to the sink and the choice stays as it is.
    switch (hooks.Choice) {
    case tMissingPictureChoice::ShowAgain:
        if (hooks.MissingDialog)
            hooks.Choice = hooks.MissingDialog(e.Name, e.PictureFile, hooks.Choice);
        else
            sink.Show("Missing or bad image file\n(The normal box will be shown.)\nNode: " +
                          e.Name + "\nFile: " + e.PictureFile,
                      "Warning", tIcon::Warning);
        break;
    case tMissingPictureChoice::JustBeep:
        sink.Beep();
        break;
    case tMissingPictureChoice::Ignore:
        break;
    }
    return false;
}

} // namespace fv
