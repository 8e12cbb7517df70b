/*
 * Runs the painting code against a canvas that records its calls and compares the recorded shapes,
 * texts, colours and pen states with worked-out numbers. A test places elements with exact boxes
 * in a tScreen, paints one of them or the whole document, and then picks calls out of the record
 * by operation or by text. Painting also reads shared state outside its arguments: View,
 * Appearance, TextCache and the picture hooks, so these are reset around the fixture's tests. The
 * rest covers what surrounds painting: arrow and clipping geometry, extents and fitting, the move
 * flash and loading pictures.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/appearance.h"
#include "model/canvas.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/real.h"
#include "support/recording_canvas.h"

namespace fv {
namespace {

using test::tCall;
using test::tOp;
using test::tRecordingCanvas;

// Colours carry red in the low byte and blue in the high one, so yellow, red plus green, is
// 0x00FFFF.
constexpr std::uint32_t Red = 0x0000FF;
constexpr std::uint32_t Lime = 0x00FF00;
constexpr std::uint32_t Yellow = 0x00FFFF;
constexpr std::uint32_t Blue = 0xFF0000;

// Resets the shared state that painting reads. A text size left in TextCache by one test would
// otherwise reach the metafile tests, which use the kept sizes without measuring. Tests outside
// the fixture call this themselves if they depend on it.
void ResetDrawingState() {
    View = tViewState{};
    View.GridSnap = false;
    Appearance = BuiltInAppearance();
    TextCache = tTextCache{};
    MissingPictureChoice = tMissingPictureChoice::ShowAgain;
    PictureReader = nullptr;
    MissingPictureDialog = nullptr;
}

// Writes the edges directly, past the constructor's fixed size and grid snap, so a test can choose
// its own box. The fields have 16 bits, so coordinates must stay within that range.
void SetRect(tElement &e, int l, int t, int r, int b) {
    e.Left = static_cast<std::int16_t>(l);
    e.Top = static_cast<std::int16_t>(t);
    e.Right = static_cast<std::int16_t>(r);
    e.Bottom = static_cast<std::int16_t>(b);
}

// Builds the argument list in the form the canvas records it. For a line the four numbers are its
// two end points, not a box.
std::vector<int> Rect(int l, int t, int r, int b) {
    return {l, t, r, b};
}

// Holds one document, one canvas and one message sink for a test. Googletest makes a new fixture
// object for each test, so the record starts empty and ctx starts with its default values.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override { ResetDrawingState(); }
    void TearDown() override { ResetDrawingState(); }

    // Puts the element in front, so whatever is added first ends at the highest position and is
    // painted first. The reference stays good while the document owns the element.
    template<class T> T &Add(std::unique_ptr<T> e) {
        T &ref = *e;
        doc.Insert(0, std::move(e));
        return ref;
    }
    template<class T> T &Block(int l, int t, int r, int b) {
        T &block = Add(std::make_unique<T>(l, t, doc.BlocksPerCycle));
        // The constructor makes a box of standard size, so the wanted edges are set afterwards.
        SetRect(block, l, t, r, b);
        return block;
    }
    tConnector &Connect(tElement &source, tElement &target) {
        auto c = std::make_unique<tConnector>(&source, &target);
        tConnector &ref = *c;
        // Goes to the end of the list. As the document is painted from its last position, a
        // connector lies under the boxes added with Add.
        doc.Append(std::move(c));
        return ref;
    }
    void Paint() { DrawDocument(doc, canvas, ctx, sink); }

    tScreen doc;
    tRecordingCanvas canvas;
    tRecordingSink sink;
    tDrawContext ctx;
};

// ---- Appearance

TEST(Appearance, BuiltInSchemeMatchesTheItemTable) {
    // A row holds the pen colour index, the brush colour index and the pen width. The row {9, 11,
    // 1} is red on yellow, the colours that apConnection gives in the tests below.
    const std::array<tAppearanceItem, 15> expected = {{{0, 10, 1},
                                                       {0, 15, 1},
                                                       {0, 14, 1},
                                                       {0, 11, 1},
                                                       {0, 9, 1},
                                                       {9, 11, 1},
                                                       {0, 15, 1},
                                                       {0, 10, 1},
                                                       {0, 9, 1},
                                                       {0, 14, 1},
                                                       {0, 14, 1},
                                                       {0, 11, 1},
                                                       {11, 12, 1},
                                                       {0, 15, 1},
                                                       {0, 15, 1}}};
    const tAppearance a = BuiltInAppearance();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(a[i], expected[i]) << "item " << i;
}

TEST(Appearance, ColourIndexesNameTheSixteenGridColoursAsBgr) {
    const std::uint32_t expected[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                        0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                        0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ColourOfIndex(i), expected[i]) << "index " << i;
    // An index outside 0 to 15 gives black instead of reading past the table.
    EXPECT_EQ(ColourOfIndex(-1), 0u);
    EXPECT_EQ(ColourOfIndex(16), 0u);
}

TEST(Appearance, ApplyAndRestoreUndoInReverseOrder) {
    // This test stands outside the fixture, so it has to bring Appearance to the built-in scheme
    // itself.
    ResetDrawingState();
    tRecordingCanvas canvas;
    canvas.SetPenColour(0x123456);
    canvas.SetBrushColour(0x654321);
    canvas.SetPenWidth(5);

    // Steps form a stack: applying an item saves the current pen colour, brush colour and pen
    // width before setting new ones. The values set above serve as the bottom of that stack.
    canvas.ApplyItem(apConnection);
    EXPECT_EQ(canvas.PenColour(), Red);
    EXPECT_EQ(canvas.BrushColour(), Yellow);
    EXPECT_EQ(canvas.PenWidth(), 1);
    canvas.ApplyItem(tAppearanceItem{11, 12, 4});
    EXPECT_EQ(canvas.PenColour(), Yellow);
    EXPECT_EQ(canvas.BrushColour(), Blue);
    EXPECT_EQ(canvas.PenWidth(), 4);

    // Undoes the explicit item, so the connection colours come back; the next call brings back the
    // starting values.
    canvas.RestoreItem();
    EXPECT_EQ(canvas.PenColour(), Red);
    EXPECT_EQ(canvas.BrushColour(), Yellow);
    EXPECT_EQ(canvas.PenWidth(), 1);
    canvas.RestoreItem();
    EXPECT_EQ(canvas.PenColour(), 0x123456u);
    EXPECT_EQ(canvas.BrushColour(), 0x654321u);
    EXPECT_EQ(canvas.PenWidth(), 5);
    canvas.RestoreItem(); // nothing pending: no change
    EXPECT_EQ(canvas.PenColour(), 0x123456u);

    canvas.ApplyItem(1);
    canvas.ApplyItem(5);
    canvas.ApplyItem(12);
    // Unwinds three steps at once and must end at the state before the first of them, not the one
    // before the last.
    canvas.RestoreAll();
    EXPECT_EQ(canvas.PendingItems(), 0);
    EXPECT_EQ(canvas.PenColour(), 0x123456u);
    EXPECT_EQ(canvas.BrushColour(), 0x654321u);
    EXPECT_EQ(canvas.PenWidth(), 5);
}

TEST_F(Drawing, DocumentPaintFirstUndoesPendingAppearanceSteps) {
    canvas.SetPenColour(0x010203);
    // Two steps are left open on purpose, as an interrupted paint would leave them. The document
    // is empty, so the colour check below depends on the unwinding alone.
    canvas.ApplyItem(apStartPoint);
    canvas.ApplyItem(apGauges);
    Paint();
    EXPECT_EQ(canvas.PendingItems(), 0);
    EXPECT_EQ(canvas.PenColour(), 0x010203u);
}

// ---- Arrow heads and clipping

struct tArrowCase {
    // The R values are the unrounded wing ends; Plus and Minus are the same points rounded to
    // whole world units. Theta is in degrees.
    tWorldPoint Tip, Source;
    long double Theta;
    long double PlusX, PlusY, MinusX, MinusY;
    tWorldPoint Plus, Minus;
};

TEST(ArrowHead, WingsLieOnTheSourceSideOfTheTip) {
    // A wing is 10 units long and stands 15 degrees off the line, so it reaches 9.659 back along
    // the line and 2.588 to the side.
    const long double c = 10 * std::cos(15 * 3.14159265358979323846L / 180); // 9.659...
    const long double s = 10 * std::sin(15 * 3.14159265358979323846L / 180); // 2.588...
    // Theta points from the tip back to the source, with y growing downwards, and the wings lie at
    // theta plus and minus 15. In the first row the plus wing is at 195 degrees: 80 - 9.659 =
    // 70.341 and -2.588, rounded to (70, -3).
    const tArrowCase cases[] = {
        // rightwards into a box at x = 80
        {{80, 0}, {0, 0}, 180, 80 - c, -s, 80 - c, s, {70, -3}, {70, 3}},
        // leftwards
        {{-80, 0}, {0, 0}, 0, -80 + c, s, -80 + c, -s, {-70, 3}, {-70, -3}},
        // vertical, going down
        {{0, 80}, {0, 0}, -90, s, 80 - c, -s, 80 - c, {3, 70}, {-3, 70}},
        // vertical, going up
        {{0, -80}, {0, 0}, 90, -s, -80 + c, s, -80 + c, {-3, -70}, {3, -70}},
    };
    for (const tArrowCase &k : cases) {
        tArrowHead h = ArrowHead(k.Tip, k.Source);
        SCOPED_TRACE(testing::Message() << "tip " << k.Tip.X << "," << k.Tip.Y);
        EXPECT_DOUBLE_EQ(static_cast<double>(h.Theta), static_cast<double>(k.Theta));
        EXPECT_NEAR(static_cast<double>(h.WingPlusR.X), static_cast<double>(k.PlusX), 1e-9);
        EXPECT_NEAR(static_cast<double>(h.WingPlusR.Y), static_cast<double>(k.PlusY), 1e-9);
        EXPECT_NEAR(static_cast<double>(h.WingMinusR.X), static_cast<double>(k.MinusX), 1e-9);
        EXPECT_NEAR(static_cast<double>(h.WingMinusR.Y), static_cast<double>(k.MinusY), 1e-9);
        EXPECT_EQ(h.Tip, k.Tip);
        EXPECT_EQ(h.WingPlus, k.Plus);
        EXPECT_EQ(h.WingMinus, k.Minus);
    }
    // Repeats two values as plain literals, so a slip in the formula for c and s above cannot hide
    // in both the expected and the computed numbers.
    EXPECT_NEAR(static_cast<double>(ArrowHead({80, 0}, {0, 0}).WingPlusR.X), 70.3407417, 1e-6);
    EXPECT_NEAR(static_cast<double>(ArrowHead({80, 0}, {0, 0}).WingMinusR.Y), 2.5881905, 1e-6);
}

TEST(ArrowHead, SlantedConnectorPointsBackAlongItsLine) {
    tArrowHead h = ArrowHead({30, 40}, {0, 0});
    // The line rises 40 over 30, an angle of 53.13 degrees; the tip lies to the right of the
    // source, so 180 is added to point back.
    EXPECT_NEAR(static_cast<double>(h.Theta), 180 + 53.1301024, 1e-6);
    // theta +- 15 degrees, 10 units from the tip
    for (const tPointR &w : {h.WingPlusR, h.WingMinusR}) {
        // With theta at 233.13 the wings stand at 218.13 and 248.13 degrees. Both angles lie in
        // the quadrant towards the source, so both coordinates must be smaller than those of the
        // tip.
        EXPECT_NEAR(static_cast<double>(std::hypot(w.X - 30, w.Y - 40)), 10.0, 1e-9);
        EXPECT_LT(w.X, 30);
        EXPECT_LT(w.Y, 40);
    }
}

struct tClipCase {
    const char *Name;
    int SourceX,
        SourceY; // source box centre; the target box is (80, -30)-(120, 30)
    tWorldPoint Expected;
};

TEST_F(Drawing, ClipToBoxFindsTheBorderPointOfTheTargetBox) {
    // In the slanted row the line runs from (0, -100) to (100, 0). It meets the left edge x = 80
    // at y = -20, inside the box; it meets the height of the top edge at x = 70, which is outside,
    // so the left edge counts.
    const tClipCase cases[] = {
        {"from the left", 0, 0, {80, 0}},     {"from above", 100, -200, {100, -30}},
        {"from the right", 300, 0, {120, 0}}, {"from below", 100, 200, {100, 30}},
        {"slanted", 0, -100, {80, -20}},
    };
    for (const tClipCase &k : cases) {
        tProcessBlock source(0, 0, 32), target(0, 0, 32);
        SetRect(source, k.SourceX - 60, k.SourceY - 30, k.SourceX + 60, k.SourceY + 30);
        SetRect(target, 80, -30, 120, 30);
        tConnector c(&source, &target);
        // ClipToBox works on the end points stored in the connector, so these must be the two box
        // centres first. DrawConnector brings them up to date by itself.
        SetRect(c, source.CentreX(), source.CentreY(), target.CentreX(), target.CentreY());
        std::optional<tWorldPoint> p = ClipToBox(c, tConnectorEnd::Target);
        // Has to stop the test on failure, because reading an empty optional in the next line is
        // undefined.
        ASSERT_TRUE(p.has_value()) << k.Name;
        EXPECT_EQ(*p, k.Expected) << k.Name;
    }
}

TEST_F(Drawing, ClipToBoxUsesTheOwnerBoxAndFindsNothingInsideOneCompound) {
    tCompound &group = Add(std::make_unique<tCompound>(0, 0));
    SetRect(group, 200, 0, 320, 60); // centre (260, 30)
    tProcessBlock &a = Block<tProcessBlock>(0, 0, 120, 60);
    tProcessBlock &b = Block<tProcessBlock>(400, 0, 520, 60);
    // As a member, b has the box of its compound, so the line runs from (60, 30) to (260, 30) and
    // is cut at x = 200 instead of at b's own edge.
    group.AddMember(&b);
    tConnector c(&a, &b);
    SetRect(c, a.CentreX(), a.CentreY(), b.CentreX(), b.CentreY());
    EXPECT_EQ(ClipToBox(c, tConnectorEnd::Target), (tWorldPoint{200, 30}));
    EXPECT_EQ(ClipToBox(c, tConnectorEnd::Source), (tWorldPoint{120, 30}));

    group.AddMember(&a); // both ends in one compound: a connector of zero length
    SetRect(c, a.CentreX(), a.CentreY(), b.CentreX(), b.CentreY());
    // Both ends now have the centre (260, 30). A line of no length crosses no edge, so there is no
    // border point and callers have to expect an empty result.
    EXPECT_FALSE(ClipToBox(c, tConnectorEnd::Target).has_value());
}

// ---- Connectors

TEST_F(Drawing, ConnectorDrawsItsSegmentAndAnArrowHeadAtTheTargetBorder) {
    // The boxes have their centres at (0, 0) and (100, 0), so the line is horizontal and enters
    // the target at x = 80.
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(80, -30, 120, 30);
    tConnector &c = Connect(source, target);
    DrawConnector(c, doc, canvas, ctx);

    EXPECT_EQ(c.Left, 0);
    EXPECT_EQ(c.Top, 0);
    EXPECT_EQ(c.Right, 100);
    EXPECT_EQ(c.Bottom, 0);
    std::vector<tCall> drawn = canvas.Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].Op, tOp::Line);
    // The line goes on to the centre of the target. In a full paint the box in front covers the
    // inner part, which is why the arrow head sits at the border and not at the line's end.
    EXPECT_EQ(drawn[0].Args, Rect(0, 0, 100, 0));
    EXPECT_EQ(drawn[0].Pen, Red);
    EXPECT_EQ(drawn[1].Op, tOp::Polyline);
    // The head is a closed outline: tip, plus wing, minus wing and back to the tip.
    EXPECT_EQ(drawn[1].Points, (std::vector<tPoint>{{80, 0}, {70, -3}, {70, 3}, {80, 0}}));
    EXPECT_EQ(drawn[1].Pen, Red);
    EXPECT_EQ(canvas.PendingItems(), 0);
}

TEST_F(Drawing, ConnectorArrowFollowsZoomAndScroll) {
    View.Zoom = 2;
    View.ScrollX = 10;
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(80, -30, 120, 30);
    DrawConnector(Connect(source, target), doc, canvas, ctx);
    std::vector<tCall> lines = canvas.Of(tOp::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    // The wings are rounded in world units and scaled afterwards: 70.34 becomes 70 and then 70 * 2
    // - 10 = 130. Scaling before rounding would give 131.
    EXPECT_EQ(lines[0].Points, (std::vector<tPoint>{{150, 0}, {130, -6}, {130, 6}, {150, 0}}));
}

// One row per rule for choosing the next queue. Box and text position are worked out for a canvas
// whose characters are 6 wide and 13 high.
struct tLabelCase {
    const char *Name;
    std::uint8_t NextQueue;
    tOp Shape; // Rectangle or Ellipse; TextOut for no label
    std::vector<int> Box;
    std::string Text;
    int TextX, TextY;
};

// Source centre (0, 0), target centre (200, 100): t = 0.4 is at (80, 40).
TEST_F(Drawing, ConnectorLabelsSitAtFourTenthsInAPaddedBox) {
    // For "Copy", 24 by 13, the text starts at 80 - 12 = 68 and 40 - 6 = 34, as half of 13 is cut
    // to 6. The box adds 7 on every side: 61, 27, 99, 54. "2/5" is the connector's weight over the
    // sum of the source's weights, 2 + 3.
    const tLabelCase cases[] = {
        {"copy all", nqCopyAll, tOp::Rectangle, Rect(61, 27, 99, 54), "Copy", 68, 34},
        {"random", nqRandom, tOp::Rectangle, Rect(64, 27, 96, 54), "2/5", 71, 34},
        {"rotation", nqRotation, tOp::Ellipse, Rect(70, 27, 90, 54), "2", 77, 34},
        {"shortest", nqShortest, tOp::TextOut, {}, "", 0, 0},
    };
    for (const tLabelCase &k : cases) {
        SCOPED_TRACE(k.Name);
        tScreen d;
        tProcessBlock source(0, 0, 32), target(0, 0, 32);
        SetRect(source, -60, -30, 60, 30);
        SetRect(target, 140, 70, 260, 130);
        source.Node().NextQueue = k.NextQueue;
        // The sum in the label comes from the source node's list, while its first number is the
        // connector's own Weight, set below. The two are independent here.
        source.Node().Weights = {2, 3};
        tConnector c(&source, &target);
        c.Weight = 2;
        tRecordingCanvas cv;
        DrawConnector(c, d, cv, ctx);
        // TextOut in the table marks the rule that draws no label, so neither a text nor a box may
        // appear.
        if (k.Shape == tOp::TextOut) {
            EXPECT_TRUE(cv.Texts().empty());
            EXPECT_EQ(cv.Count(tOp::Rectangle) + cv.Count(tOp::Ellipse), 0);
            continue;
        }
        std::vector<tCall> shapes = cv.Of(k.Shape);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].Args, k.Box);
        EXPECT_EQ(shapes[0].Brush, Yellow);
        ASSERT_EQ(cv.Texts(), std::vector<std::string>{k.Text});
        EXPECT_EQ(cv.TextCall(k.Text).Args, (std::vector<int>{k.TextX, k.TextY}));
    }
    // Measuring also leaves the sizes of "0" and "Copy" in the shared cache, where metafile
    // painting finds them later.
    EXPECT_EQ(TextCache.Zero, (tTextSize{6, 13}));
    EXPECT_EQ(TextCache.Copy, (tTextSize{24, 13}));
}

TEST_F(Drawing, AssemblyCountOrMasterSitsAtSixTenths) {
    struct tCase {
        std::int16_t Count;
        std::string Text;
        std::vector<int> Box;
        int TextX;
    };
    // At t = 0.6 the point is (120, 60). "3" is 6 wide and starts at 117; "Master" is 36 wide and
    // starts at 102; the box again adds 7 around the text. A count of zero or below shows the word
    // instead of a number.
    const tCase cases[] = {
        {3, "3", Rect(110, 47, 130, 74), 117},
        {0, "Master", Rect(95, 47, 145, 74), 102},
        {-1, "Master", Rect(95, 47, 145, 74), 102},
    };
    for (const tCase &k : cases) {
        SCOPED_TRACE(k.Text);
        tProcessBlock source(0, 0, 32);
        tAssembleBlock target(0, 0, 32);
        SetRect(source, -60, -30, 60, 30);
        SetRect(target, 140, 70, 260, 130);
        tConnector c(&source, &target);
        c.AssemblyCount = k.Count;
        tRecordingCanvas cv;
        DrawConnector(c, doc, cv, ctx);
        std::vector<tCall> boxes = cv.Of(tOp::Rectangle);
        // The source keeps its default rule, shortest queue, which has no label of its own, so the
        // one box must belong to the assembly count.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Args, k.Box);
        EXPECT_EQ(cv.TextCall(k.Text).Args, (std::vector<int>{k.TextX, 54}));
    }
}

TEST_F(Drawing, MetafileLabelsUseTheKeptExtentsWithoutMeasuring) {
    View.DrawingToMetafile = true;
    // These sizes differ from what the canvas would measure, so the positions below prove that the
    // kept ones are used: 80 - 40 / 2 = 60, and 60 - 7 = 53 for the box.
    TextCache.Zero = {10, 20};
    TextCache.Copy = {40, 20};
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(140, 70, 260, 130);
    source.Node().NextQueue = nqCopyAll;
    DrawConnector(Connect(source, target), doc, canvas, ctx);
    EXPECT_EQ(canvas.Count(tOp::TextExtent), 0);
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Args, Rect(53, 23, 107, 57));
    EXPECT_EQ(canvas.TextCall("Copy").Args, (std::vector<int>{60, 30}));
}

TEST_F(Drawing, LoadUnloadStopShowsACircleAndNoLabels) {
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(80, -30, 120, 30);
    // This rule would normally put a "Copy" label on the line. It is set to show that the label is
    // dropped at such a stop.
    source.Node().NextQueue = nqCopyAll;
    tConnector &c = Connect(source, target);
    c.LoadUnload = 0;
    DrawConnector(c, doc, canvas, ctx);
    std::vector<tCall> drawn = canvas.Drawn();
    // Line and circle are the complete drawing: the circle, of radius 7 around the border point
    // (80, 0), takes the place of the arrow head.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].Op, tOp::Ellipse);
    EXPECT_EQ(drawn[1].Args, Rect(73, -7, 87, 7));
    EXPECT_EQ(canvas.PendingItems(), 0);
}

TEST_F(Drawing, ConnectorLabelsAreLeftOutWhenAnEndBelongsToACompound) {
    tCompound &group = Add(std::make_unique<tCompound>(0, 0));
    SetRect(group, -60, -30, 60, 30);
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(140, 70, 260, 130);
    source.Node().NextQueue = nqCopyAll;
    // One end with an owner is enough to leave out the labels. The arrow head is still drawn, at
    // the border of the target.
    group.AddMember(&source);
    DrawConnector(Connect(source, target), doc, canvas, ctx);
    EXPECT_TRUE(canvas.Texts().empty());
    EXPECT_EQ(canvas.Count(tOp::Polyline), 1);
}

TEST_F(Drawing, ConnectorsAreNotPaintedWhileTheRunIsStepping) {
    tProcessBlock &source = Block<tProcessBlock>(-60, -30, 60, 30);
    tProcessBlock &target = Block<tProcessBlock>(80, -30, 120, 30);
    ctx.Running = true;
    ctx.RunDisplay = true;
    DrawConnector(Connect(source, target), doc, canvas, ctx);
    // Checks the whole record and not just the shapes: the call has to return before it changes
    // even a pen.
    EXPECT_TRUE(canvas.Calls.empty());
}

// ---- Box frames

TEST_F(Drawing, ShadowIsABlackBoxEightUnitsOffBehindTheBox) {
    // The shadow has to be drawn first, so that the box covers all of it but the strip at the
    // right and at the bottom.
    View.Shadows = true;
    tStartBlock &start = Block<tStartBlock>(0, 0, 120, 60);
    DrawBlock(start, doc, canvas, ctx, true);
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Args, Rect(8, 8, 128, 68));
    EXPECT_EQ(boxes[0].Pen, 0u);
    EXPECT_EQ(boxes[0].Brush, 0u);
    EXPECT_EQ(boxes[1].Args, Rect(0, 0, 120, 60));
    EXPECT_EQ(boxes[1].Brush, Lime);
    EXPECT_EQ(canvas.PendingItems(), 0);
    // The colour is back at the canvas's initial white, so the shadow's black brush does not spill
    // into the next drawing.
    EXPECT_EQ(canvas.BrushColour(), 0xFFFFFFu);
}

TEST_F(Drawing, FramesDrawTheBevelAndNoEndMarks) {
    View.Frames = true;
    tStartBlock &start = Block<tStartBlock>(0, 0, 120, 60);
    DrawBlock(start, doc, canvas, ctx, true);
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Args, Rect(0, 0, 120, 60));
    // This second box is one unit wider and higher than the node's own box and lies under the
    // bevel lines.
    EXPECT_EQ(boxes[1].Args, Rect(0, 0, 121, 61));
    EXPECT_EQ(boxes[1].Pen, 0xC0C0C0u);

    struct tSeg {
        std::vector<int> Args;
        std::uint32_t Pen;
    };
    // Two rings make the bevel, at -1 to 121 and at 1 to 119. The outer one is white at the left
    // and top and grey at the right and bottom; the inner one has it the other way round.
    const tSeg expected[] = {
        {Rect(-1, 61, -1, -1), 0xFFFFFF},  {Rect(-1, -1, 122, -1), 0xFFFFFF},
        {Rect(1, 59, 119, 59), 0xFFFFFF},  {Rect(119, 59, 119, 0), 0xFFFFFF},
        {Rect(-1, 61, 121, 61), 0x808080}, {Rect(121, 61, 121, -2), 0x808080},
        {Rect(1, 58, 1, 1), 0x808080},     {Rect(1, 1, 119, 1), 0x808080},
    };
    std::vector<tCall> lines = canvas.Of(tOp::Line);
    // Eight lines are the bevel alone. A start point would otherwise add its vertical mark as a
    // ninth. The size must be right before the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Args, expected[i].Args) << "line " << i;
        EXPECT_EQ(lines[i].Pen, expected[i].Pen) << "line " << i;
    }
    EXPECT_EQ(canvas.PendingItems(), 0);
    EXPECT_EQ(canvas.PenColour(), 0u);
}

TEST_F(Drawing, StartAndEndPointsCarryAVerticalMarkInsideTheirBox) {
    tStartBlock &start = Block<tStartBlock>(0, 0, 120, 60);
    tStopBlock &stop = Block<tStopBlock>(200, 0, 320, 60);
    tProcessBlock &process = Block<tProcessBlock>(400, 0, 520, 60);
    DrawBlock(start, doc, canvas, ctx, true);
    DrawBlock(stop, doc, canvas, ctx, true);
    DrawBlock(process, doc, canvas, ctx, true);
    std::vector<tCall> lines = canvas.Of(tOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The mark stands 2 units inside the left edge of a start point and 3 inside the right edge of
    // an end point, 320 - 3 = 317. The process block adds no line.
    EXPECT_EQ(lines[0].Args, Rect(2, 0, 2, 60));
    EXPECT_EQ(lines[1].Args, Rect(317, 0, 317, 60));
}

// ---- Block texts

struct tTextCase {
    const char *Name;
    tNodeKind Kind;
    bool RunDisplay;
    std::string Line2; // empty: not drawn
};

// Makes the block class that belongs to a node kind, at the origin with 32 schedule marks; the
// caller owns it. The null at the end is reached just for a value outside the enumeration, and
// callers use the result without testing it.
std::unique_ptr<tBlock> MakeBlock(tNodeKind kind) {
    switch (kind) {
    case tNodeKind::Process:
        return std::make_unique<tProcessBlock>(0, 0, 32);
    case tNodeKind::StartPoint:
        return std::make_unique<tStartBlock>(0, 0, 32);
    case tNodeKind::SyncPoint:
        return std::make_unique<tSyncBlock>(0, 0, 32);
    case tNodeKind::AssemblePoint:
        return std::make_unique<tAssembleBlock>(0, 0, 32);
    case tNodeKind::EndPoint:
        return std::make_unique<tStopBlock>(0, 0, 32);
    }
    return nullptr;
}

TEST_F(Drawing, SecondLineShowsTimingAndChoiceInDesignAndCountsInRunDisplay) {
    // In design the line holds the mean, the variance in brackets and the first three letters of
    // the choice rule. Sync and assemble points have a mean of 0 and show "ASAP" instead. In run
    // display the count of completed items comes first.
    const tTextCase cases[] = {
        {"process", tNodeKind::Process, false, "5.0(1.0)-Sho"},
        {"start", tNodeKind::StartPoint, false, "5.0(1.0)-Sho"},
        {"sync", tNodeKind::SyncPoint, false, "ASAP-Sho"},
        {"assemble", tNodeKind::AssemblePoint, false, "ASAP-Sho"},
        {"end", tNodeKind::EndPoint, false, ""},
        {"process run", tNodeKind::Process, true, "7 [0:0:0]"},
        {"start run", tNodeKind::StartPoint, true, "7 "},
        {"sync run", tNodeKind::SyncPoint, true, "7 [0:0:0]"},
        {"assemble run", tNodeKind::AssemblePoint, true, "7 "},
        {"end run", tNodeKind::EndPoint, true, "7 "},
    };
    for (const tTextCase &k : cases) {
        SCOPED_TRACE(k.Name);
        std::unique_ptr<tBlock> block = MakeBlock(k.Kind);
        SetRect(*block, 0, 0, 120, 60);
        // Set for both modes: it has to appear in run display and stay out of the design texts.
        block->Node().Completed = 7;
        tDrawContext c;
        c.RunDisplay = k.RunDisplay;
        tRecordingCanvas cv;
        DrawBlock(*block, doc, cv, c, true);
        EXPECT_EQ(cv.TextCall(block->Name).Args, (std::vector<int>{5, 5}));
        if (k.Line2.empty()) {
            EXPECT_EQ(cv.Texts(), std::vector<std::string>{block->Name});
        } else {
            tCall line2 = cv.TextCall(k.Line2);
            // The second line lies one font size plus 10 below the top edge: 8 + 10 = 18. Its
            // background is clear, so the colour of the box shows through.
            EXPECT_EQ(line2.Args, (std::vector<int>{5, 18})) << "texts: " << cv.Texts().size();
            EXPECT_EQ(line2.BrushStyle, tBrushStyle::Clear);
            EXPECT_EQ(line2.Font.Size, 8);
        }
    }
}

TEST_F(Drawing, SecondLineVariants) {
    struct tCase {
        const char *Name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*Set)(tNode &);
        bool RunDisplay;
        std::string Line2;
    };
    // 12.25 is exact in binary and still shows as 12.3, so the formatter rounds a half upwards;
    // printf would usually give 12.2. A star marks a block that can be interrupted. Work time and
    // the braces of a carrier appear in run display, after the count.
    const tCase cases[] = {
        {"one shot", [](tNode &n) { n.Distribution = distOneShot; }, false, "OneShot-Sho"},
        {"interrupt and rotation",
         [](tNode &n) {
             n.CanInterrupt = true;
             n.NextQueue = nqRotation;
         },
         false, "5.0(1.0)-Rot *"},
        {"mean and variance",
         [](tNode &n) {
             n.Mean = 12.25f;
             n.Variance = 0.5f;
             n.NextQueue = nqByName;
         },
         false, "12.3(0.5)-Nam"},
        {"work time", [](tNode &n) { n.WorkTime = 1.5L; }, true, "7 [0:0:0]   1.50"},
        {"carrier", [](tNode &n) { n.IsCarrier = true; }, true, "7 [0:0:0] {0}"},
    };
    for (const tCase &k : cases) {
        SCOPED_TRACE(k.Name);
        tProcessBlock block(0, 0, 32);
        SetRect(block, 0, 0, 120, 60);
        block.Node().Completed = 7;
        k.Set(block.Node());
        tDrawContext c;
        c.RunDisplay = k.RunDisplay;
        tRecordingCanvas cv;
        // Calls the text routine directly, without the box, so the first text is the name and the
        // second is the line under test.
        DrawBlockText(block, TextFlagsProcess, doc, cv, c);
        std::vector<std::string> texts = cv.Texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[1], k.Line2);
    }
}

TEST_F(Drawing, ProcessWithNeedsShowsDispositionInDesignAndWaitTimeInRunDisplay) {
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    // The third line depends on this entry: with an empty list of needs it is left out in both
    // display modes shown here or in the next test.
    p.Node().Needs.Add("glue", 1, false);
    p.Node().ResourceWaitTime = 2.5L;

    const char *const names[] = {"USE", "LOCK", "UNLOCK", "MODIFY"};
    // The number of the disposition is the position of its word in the array. The line sits at 2 *
    // 8 + 3 * 5 = 31.
    for (int d = 0; d < 4; ++d) {
        p.Node().Disposition = static_cast<std::uint8_t>(d);
        // Drops the earlier record, so the search below finds a text from this round and not from
        // the one before.
        canvas.Clear();
        DrawBlock(p, doc, canvas, ctx, true);
        EXPECT_EQ(canvas.TextCall(names[d]).Args, (std::vector<int>{5, 31})) << names[d];
    }

    ctx.RunDisplay = true;
    canvas.Clear();
    DrawBlock(p, doc, canvas, ctx, true);
    // Run display replaces the disposition with the time spent waiting for resources, 2.5, written
    // with two decimals.
    tCall line3 = canvas.TextCall("Block(2.50)");
    EXPECT_EQ(line3.Args, (std::vector<int>{5, 31}));
    EXPECT_EQ(line3.BrushStyle, tBrushStyle::Clear);
}

TEST_F(Drawing, ProcessWithoutNeedsHasNoThirdLine) {
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    DrawBlock(p, doc, canvas, ctx, true);
    EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"Process", "5.0(1.0)-Sho"}));
}

TEST_F(Drawing, BlockTextLinesMoveWithTheScaledFontSize) {
    View.Zoom = 2;
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    p.Node().Needs.Add("glue", 1, false);
    DrawBlock(p, doc, canvas, ctx, true);
    tCall name = canvas.TextCall("Process");
    EXPECT_EQ(name.Args, (std::vector<int>{10, 10}));
    EXPECT_EQ(name.Font.Size, 16);
    // Font size and spacing both scale with the zoom. The font goes from 8 to 16 and the spacing
    // of 5 for each line to 10, so the lines start at 10, 16 + 20 and 32 + 30.
    EXPECT_EQ(canvas.TextCall("5.0(1.0)-Sho").Args, (std::vector<int>{10, 16 + 20}));
    EXPECT_EQ(canvas.TextCall("USE").Args, (std::vector<int>{10, 32 + 30}));
}

TEST_F(Drawing, BlockTextExtentsAreCachedAndProcessHeightGetsTen) {
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    tSyncBlock &s = Block<tSyncBlock>(200, 0, 320, 60);
    DrawBlock(p, doc, canvas, ctx, true);
    DrawBlock(s, doc, canvas, ctx, true);
    // The width is that of the longest line, here the 12 characters of the timing text and not the
    // 7 of the name.
    EXPECT_EQ(p.TextWidth, 12 * 6); // "5.0(1.0)-Sho"
    // Room for three lines is counted although this block shows two. A process gets 10 more than
    // the sync point below: 59 against 49.
    EXPECT_EQ(p.TextHeight, 3 * 13 + 10 + 10);
    EXPECT_EQ(s.TextWidth, 8 * 6); // "ASAP-Sho"
    EXPECT_EQ(s.TextHeight, 3 * 13 + 10);
}

TEST_F(Drawing, MetafilePaintingKeepsTheCachedExtents) {
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    // 77 cannot come from measuring, which would give 72, so finding it again shows that the
    // cached width was left alone.
    p.TextWidth = 77;
    p.TextHeight = 59;
    View.DrawingToMetafile = true;
    DrawBlock(p, doc, canvas, ctx, true);
    // Painted twice so that an extra 10 added to the kept height at each paint would show up.
    DrawBlock(p, doc, canvas, ctx, true);
    EXPECT_EQ(canvas.Count(tOp::TextExtent), 0);
    EXPECT_EQ(p.TextWidth, 77);
    EXPECT_EQ(p.TextHeight, 59);
}

// ---- Lamps, gauge, corner count

TEST_F(Drawing, LampsShowScheduleOnTheRightAndAcceptanceOnTheLeft) {
    struct tCase {
        const char *Name;
        bool ScheduleOn, AlwaysAccept, Spent;
        std::uint32_t Right, Left;
    };
    // The right lamp follows the schedule. The left one is lit if the schedule is on or the node
    // always accepts. A spent one shot turns both off, even when its schedule mark is on.
    const tCase cases[] = {
        {"on schedule", true, false, false, 0xFFFFFF, 0xFFFFFF},
        {"off schedule", false, false, false, 0xC0C0C0, 0xC0C0C0},
        {"off but always accepts", false, true, false, 0xC0C0C0, 0xFFFFFF},
        {"spent one shot", true, false, true, 0xC0C0C0, 0xC0C0C0},
    };
    ctx.RunDisplay = true;
    // At clock 0 the first schedule mark is in force, so changing Marks[0] below is enough to
    // switch the block on or off.
    ctx.Clock = 0;
    for (const tCase &k : cases) {
        SCOPED_TRACE(k.Name);
        tStartBlock block(0, 0, 32);
        SetRect(block, 0, 0, 120, 60);
        tNode &n = block.Node();
        n.Schedule.Marks[0] = k.ScheduleOn ? '*' : '-';
        n.AlwaysAccept = k.AlwaysAccept;
        n.Spent = k.Spent;
        tRecordingCanvas cv;
        cv.SetBrushColour(0x112233);
        DrawLamps(block, doc, cv, ctx);
        std::vector<tCall> lamps = cv.Of(tOp::Ellipse);
        ASSERT_EQ(lamps.size(), 2u);
        // A lamp is 8 units across and stands 2 units from the box edges: 120 - 2 = 118 at the
        // right and 2 to 10 at the left.
        EXPECT_EQ(lamps[0].Args, Rect(110, 2, 118, 10));
        EXPECT_EQ(lamps[0].Brush, k.Right);
        EXPECT_EQ(lamps[1].Args, Rect(2, 2, 10, 10));
        EXPECT_EQ(lamps[1].Brush, k.Left);
        // The lamps set their own brush colours and have to put the caller's back.
        EXPECT_EQ(cv.BrushColour(), 0x112233u);
    }
}

TEST_F(Drawing, LampsAppearOnlyInRunDisplay) {
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    DrawBlock(p, doc, canvas, ctx, true);
    EXPECT_EQ(canvas.Count(tOp::Ellipse), 0);
    ctx.RunDisplay = true;
    DrawBlock(p, doc, canvas, ctx, true);
    // The record was not cleared in between, so both circles come from the second paint.
    EXPECT_EQ(canvas.Count(tOp::Ellipse), 2);
}

TEST_F(Drawing, GaugeFillsTheShareOfTheClockSpentWorking) {
    struct tCase {
        long double WorkTime, Clock;
        int FillRight;
    };
    // The fill is the width times work time over clock: 120 * 2.5 / 10 = 30. With the clock at
    // 0.05, below the default tick of 0.1, the bar stays empty; dividing would give a hundred
    // times the width.
    const tCase cases[] = {
        {2.5L, 10, 30}, {0, 10, 0}, {10, 10, 120}, {3, 4, 90}, {5, 0.05L, 0}, // below one tick
    };
    ctx.RunDisplay = true;
    for (const tCase &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<double>(k.WorkTime) << " of " << static_cast<double>(k.Clock));
        tProcessBlock block(0, 0, 32);
        SetRect(block, 0, 0, 120, 60);
        block.Node().WorkTime = k.WorkTime;
        ctx.Clock = k.Clock;
        tRecordingCanvas cv;
        cv.SetBrushColour(0x445566);
        DrawGauge(block, doc, cv, ctx);
        std::vector<tCall> boxes = cv.Of(tOp::Rectangle);
        ASSERT_EQ(boxes.size(), 2u);
        // The gauge is the lowest 10 units of the box. It is filled with blue over its full width
        // first, and the yellow share is drawn on top.
        EXPECT_EQ(boxes[0].Args, Rect(0, 50, 120, 60));
        EXPECT_EQ(boxes[0].Brush, Blue);
        EXPECT_EQ(boxes[1].Args, Rect(0, 50, k.FillRight, 60));
        EXPECT_EQ(boxes[1].Brush, Yellow);
        EXPECT_EQ(cv.BrushColour(), 0x445566u);
    }
}

TEST_F(Drawing, ProcessInRunDisplayDrawsGaugeAndWaitingCross) {
    ctx.RunDisplay = true;
    ctx.Clock = 10;
    tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
    p.Node().WaitingForResources = true;
    DrawBlock(p, doc, canvas, ctx, true);
    EXPECT_EQ(canvas.Count(tOp::Rectangle), 3); // box, gauge, gauge fill
    std::vector<tCall> lines = canvas.Of(tOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The cross is made of the two diagonals of the box and stands for a process that waits for
    // resources.
    EXPECT_EQ(lines[0].Args, Rect(0, 0, 120, 60));
    EXPECT_EQ(lines[1].Args, Rect(0, 60, 120, 0));
}

TEST_F(Drawing, CornerCountSitsInTheBottomRightCorner) {
    struct tCase {
        tNodeKind Kind;
        std::int16_t Value;
        std::string Text;
    };
    // A negative start count appears as "P" with its absolute value, while a negative count of a
    // sync point keeps its minus sign. Zero is drawn as well.
    const tCase cases[] = {
        {tNodeKind::SyncPoint, 3, "3"},       {tNodeKind::SyncPoint, -2, "-2"},
        {tNodeKind::StartPoint, 1, "1"},      {tNodeKind::StartPoint, -4, "P4"},
        {tNodeKind::AssemblePoint, 12, "12"}, {tNodeKind::SyncPoint, 0, "0"},
    };
    for (bool run : {false, true}) {
        for (const tCase &k : cases) {
            SCOPED_TRACE(k.Text);
            std::unique_ptr<tBlock> block = MakeBlock(k.Kind);
            SetRect(*block, 0, 0, 120, 60);
            // The value goes into the field that fits the node kind. The row with an assembly
            // point can get its 12 through these two casts alone, so one of them has to accept
            // that kind as well.
            if (tSyncPoint *sync = AsSync(&block->Node()))
                sync->Gather = k.Value;
            if (tStartPoint *start = AsStart(&block->Node()))
                start->StartCount = k.Value;
            tDrawContext c;
            c.RunDisplay = run;
            tRecordingCanvas cv;
            DrawBlock(*block, doc, cv, c, true);
            ASSERT_FALSE(cv.Texts().empty());
            // The count is the last text a block draws, after its lines, in design as well as in
            // run display.
            EXPECT_EQ(cv.Texts().back(), k.Text);
            tCall count = cv.Of(tOp::TextOut).back();
            // The text is aligned to the right, 5 units from the edge: for "12" it starts at 115 -
            // 2 * 6 = 103. Vertically it ends 5 above the bottom, 60 - 5 - 13 = 42.
            const int x = 115 - static_cast<int>(k.Text.size()) * 6;
            EXPECT_EQ(count.Args, (std::vector<int>{x, 55 - 13}));
            EXPECT_EQ(count.BrushStyle, tBrushStyle::Clear);
        }
    }
    EXPECT_EQ(TextCache.Zero, (tTextSize{6, 13}));
}

// ---- Other kinds

TEST_F(Drawing, LabelMeasuresItselfAndFramesWhenSelected) {
    View.Zoom = 2;
    tLabel &label = Add(std::make_unique<tLabel>(10, 20, "Hello"));
    label.Font.Size = 10;
    ctx.Selected = &label;
    const tCanvasFont before = canvas.Font();
    DrawLabel(label, canvas, ctx);
    // Drawing sets the label's far corner from the measured text: 5 characters of 6 are 30 wide
    // and 13 high. The size is taken with the unzoomed font, so the world box does not change with
    // the zoom.
    EXPECT_EQ(label.Right, 10 + 30);
    EXPECT_EQ(label.Bottom, 20 + 13);
    std::vector<tCall> measures = canvas.Of(tOp::TextExtent);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].Font.Size, 10); // measured unzoomed
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    // The world box (10, 20, 40, 33) is (20, 40, 80, 66) on the screen at zoom 2, and the
    // selection frame stands 2 pixels outside it.
    EXPECT_EQ(boxes[0].Args, Rect(18, 38, 82, 68));
    tCall text = canvas.TextCall("Hello");
    EXPECT_EQ(text.Args, (std::vector<int>{20, 40}));
    EXPECT_EQ(text.Font.Size, 20);
    EXPECT_EQ(text.BrushStyle, tBrushStyle::Clear);
    // Font and brush style are changed for the text and must be handed back as they were.
    EXPECT_EQ(canvas.Font(), before);
    EXPECT_EQ(canvas.BrushStyle(), tBrushStyle::Solid);

    ctx.Selected = nullptr;
    canvas.Clear();
    DrawLabel(label, canvas, ctx);
    EXPECT_EQ(canvas.Count(tOp::Rectangle), 0);
}

TEST_F(Drawing, CompoundDrawsItsBoxAndNameWithItsOwnColours) {
    // Differs from the built-in item, so the colours below must come from the entry for compounds:
    // 4 is 0x800000 and 7 is 0xC0C0C0.
    Appearance[apCompoundNode] = {4, 7, 2};
    tCompound &group = Add(std::make_unique<tCompound>(0, 0));
    SetRect(group, 0, 0, 120, 60);
    DrawCompound(group, doc, canvas, true);
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Args, Rect(0, 0, 120, 60));
    EXPECT_EQ(boxes[0].Pen, 0x800000u);
    EXPECT_EQ(boxes[0].Brush, 0xC0C0C0u);
    EXPECT_EQ(boxes[0].PenWidth, 2);
    EXPECT_EQ(canvas.TextCall("Compound").Args, (std::vector<int>{5, 5}));
    EXPECT_EQ(group.TextWidth, 48);
    EXPECT_EQ(canvas.PendingItems(), 0);
}

TEST_F(Drawing, OldKindsDrawARoundedBoxOrASegment) {
    View.Zoom = 2;
    // A plain element without a loaded picture falls back to a box with rounded corners and its
    // name.
    tElement &image = Add(std::make_unique<tElement>(0, 0, 120, 60, "Pic"));
    DrawElement(image, doc, canvas, ctx, true);
    std::vector<tCall> boxes = canvas.Of(tOp::RoundRect);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Args, (std::vector<int>{0, 0, 240, 120, 30, 30}));
    EXPECT_EQ(canvas.TextCall("Pic").Args, (std::vector<int>{10, 10}));

    canvas.Clear();
    tLine &line = Add(std::make_unique<tLine>(10, 20, 30, 40));
    DrawElement(line, doc, canvas, ctx, true);
    std::vector<tCall> drawn = canvas.Drawn();
    // A line is a single segment scaled by the zoom, without an arrow head.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].Args, Rect(20, 40, 60, 80));
}

// ---- Pictures and the document

class PictureDrawing : public Drawing {
protected:
    // Marks the picture as loaded by hand, so no reader is involved. At 100 by 40, centred on (60,
    // 30), it covers (10, 10) to (110, 50) and is smaller than the block's box.
    tProcessBlock &PictureBlock() {
        tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
        p.PictureLoaded = true;
        p.Picture.Width = 100;
        p.Picture.Height = 40;
        return p;
    }
};

TEST_F(PictureDrawing, PictureWithCaptionUnderneath) {
    tProcessBlock &p = PictureBlock();
    Paint();
    std::vector<tCall> drawn = canvas.Drawn();
    // Picture and caption are the complete drawing: the block's frame and its timing line are left
    // out.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].Op, tOp::StretchDraw);
    EXPECT_EQ(drawn[0].Args, Rect(10, 10, 110, 50));
    EXPECT_EQ(drawn[0].Picture, &p.Picture);
    EXPECT_EQ(drawn[1].Op, tOp::TextOut);
    EXPECT_EQ(drawn[1].Text, "Process");
    // The caption is centred under the picture. "Process" is 42 wide, so it starts 21 left of the
    // centre at x = 60, directly at the picture's lower edge y = 50.
    EXPECT_EQ(drawn[1].Args, (std::vector<int>{60 - 21, 50}));
    EXPECT_EQ(drawn[1].BrushStyle, tBrushStyle::Clear);
    // The caption's size is kept in the element because Extents needs it later, when there is no
    // canvas to measure with.
    EXPECT_EQ(p.CaptionWidth, 42);
    EXPECT_EQ(p.CaptionHeight, 13);
}

TEST_F(PictureDrawing, OverlayShowsPictureAndTextsWithoutFrameOrCaption) {
    // With the overlay on, the texts go over the picture. Frames and shadows are turned on as well
    // to show that they do not apply here.
    View.Overlay = true;
    View.Frames = true;
    View.Shadows = true;
    PictureBlock();
    Paint();
    EXPECT_EQ(canvas.Count(tOp::StretchDraw), 1);
    EXPECT_EQ(canvas.Count(tOp::Rectangle), 0);
    EXPECT_EQ(canvas.Count(tOp::Line), 0);
    EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"Process", "5.0(1.0)-Sho"}));
    // Texts start 5 units inside the picture's corner (10, 10), not inside the corner of the
    // block's own box.
    EXPECT_EQ(canvas.TextCall("Process").Args, (std::vector<int>{15, 15}));
}

TEST_F(PictureDrawing, HiddenPicturesDrawTheNormalBox) {
    View.HidePictures = true;
    PictureBlock();
    Paint();
    EXPECT_EQ(canvas.Count(tOp::StretchDraw), 0);
    std::vector<tCall> boxes = canvas.Of(tOp::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    // With pictures hidden the block goes back to its own edges; the smaller bounds of the picture
    // no longer count.
    EXPECT_EQ(boxes[0].Args, Rect(0, 0, 120, 60));
}

// A was added first and stands at the last position, so it is painted first. Position 0 comes last
// and lies on top, which agrees with ElementAt finding the lowest position. M belongs to the group
// and is not painted.
TEST_F(Drawing, DocumentPaintsFromTheLastPositionAndSkipsMembers) {
    tProcessBlock &a = Block<tProcessBlock>(0, 0, 120, 60);
    a.Name = "A";
    tProcessBlock &b = Block<tProcessBlock>(200, 0, 320, 60);
    b.Name = "B";
    tCompound &group = Add(std::make_unique<tCompound>(0, 0));
    SetRect(group, 400, 0, 520, 60);
    tProcessBlock &m = Block<tProcessBlock>(600, 0, 720, 60);
    m.Name = "M";
    group.AddMember(&m);
    Paint();
    std::vector<std::string> names;
    // Keeps the names and drops the timing lines such as "5.0(1.0)-Sho", which are longer and
    // contain a bracket.
    for (const std::string &t : canvas.Texts())
        if (t.size() <= 8 && t.find('(') == std::string::npos)
            names.push_back(t);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Compound"}));
}

TEST_F(Drawing, FailureInOneElementIsReportedAndPaintingGoesOn) {
    Block<tProcessBlock>(0, 0, 120, 60).Name = "Boom";
    Block<tProcessBlock>(200, 0, 320, 60).Name = "Fine";
    // Makes the canvas throw in the middle of painting one block. Boom was added first and is
    // painted first, so finding Fine afterwards shows that the loop went on.
    canvas.OnTextOut = [](std::string_view text) {
        if (text == "Boom")
            throw HalvernError("bad paint");
    };
    Paint();
    ASSERT_EQ(sink.Entries.size(), 2u);
    EXPECT_EQ(sink.Entries[0].Text, "bad paint");
    EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
    // The second message names the place of the failure: two elements, position 1, and the
    // element's name.
    EXPECT_EQ(sink.Entries[1].Text, "count=2, ndx=1-Boom");
    EXPECT_EQ(sink.Entries[1].Caption, "BLOWUP !!!");
    EXPECT_EQ(sink.Entries[1].Icon, tIcon::Error);
    EXPECT_FALSE(canvas.TextCall("Fine").Args.empty());
    // The block failed with its colours applied. They have to be undone all the same, or the next
    // element would start from them.
    EXPECT_EQ(canvas.PendingItems(), 0);
}

TEST_F(Drawing, CriticalPathIsAWidePolylineUnderEveryElement) {
    // The width of the connection item sets the width of the path, 9 for an item width of 3.
    Appearance[apConnection].PenWidth = 3;
    tProcessBlock &a = Block<tProcessBlock>(0, 0, 120, 60);
    tProcessBlock &b = Block<tProcessBlock>(200, 0, 320, 60);
    tCompound &group = Add(std::make_unique<tCompound>(0, 0));
    SetRect(group, 400, 100, 520, 160);
    tProcessBlock &m = Block<tProcessBlock>(600, 0, 720, 60);
    group.AddMember(&m);
    ctx.CriticalPath = {&a, &b, &m};
    Paint();
    std::vector<tCall> drawn = canvas.Drawn();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].Op, tOp::Polyline);
    // The path joins the centres of its blocks. The last one belongs to the group, so its point is
    // the group's centre (460, 130) and not its own (660, 30).
    EXPECT_EQ(drawn[0].Points, (std::vector<tPoint>{{60, 30}, {260, 30}, {460, 130}}));
    EXPECT_EQ(drawn[0].PenWidth, 9);
    std::vector<tCall> widths = canvas.Of(tOp::SetPenWidth);
    ASSERT_GE(widths.size(), 2u);
    EXPECT_EQ(widths[0].Args, std::vector<int>{9});
    EXPECT_EQ(widths[1].Args, std::vector<int>{1}); // set back before the elements
    EXPECT_EQ(canvas.Count(tOp::Polyline), 1);
}

TEST_F(Drawing, EmptyCriticalPathDrawsNothing) {
    Block<tProcessBlock>(0, 0, 120, 60);
    Paint();
    EXPECT_EQ(canvas.Count(tOp::Polyline), 0);
}

// ---- Extents and fitting

TEST_F(Drawing, EmptyDocumentHasZeroExtents) {
    // Without elements there is no smallest or largest edge, so the result is an empty box at the
    // origin and no leftover start value of the search.
    EXPECT_EQ(Extents(doc), (tWorldRect{0, 0, 0, 0}));
}

TEST_F(PictureDrawing, ExtentsCoverBoundsAndPictureCaptions) {
    Block<tProcessBlock>(200, -20, 320, 40);
    tProcessBlock &p = PictureBlock(); // picture bounds (10, 10)-(110, 50), centre (60, 30)
    // The picture block counts with its picture bounds, 10 to 110, and not with its own box from 0
    // to 120. No caption has been measured yet, so none is added.
    EXPECT_EQ(Extents(doc), (tWorldRect{10, -20, 320, 50}));
    // The caption is centred on x = 60: 150 wide, it reaches from -15 to 135. Downwards it counts
    // one and a half times its height, 19.5 rounded to 20, so the bottom is 50 + 20 = 70.
    p.CaptionWidth = 150;
    p.CaptionHeight = 13; // Round(19.5) = 20
    EXPECT_EQ(Extents(doc), (tWorldRect{-15, -20, 320, 70}));
}

TEST(FitScale, SmallerRatioOfTheRounded48BitScales) {
    struct tCase {
        tWorldRect Extents, Client;
        long double Margin;
        long double Expected;
    };
    // The smaller ratio wins, so the drawing fits both ways: 300 / 100 = 3 against 300 / 50 = 6
    // gives 3. A margin is taken off both sides, so 0.1 leaves 0.8 of the 3, which is 2.4. A width
    // of zero is left out of the choice instead of being divided by.
    const tCase cases[] = {
        {{0, 0, 100, 50}, {0, 0, 300, 300}, 0, 3},
        {{0, 0, 100, 100}, {0, 0, 300, 200}, 0, 2},
        {{0, 0, 100, 100}, {0, 0, 300, 300}, 0.1L, RoundReal48(2.4L)},
        {{0, 0, 3, 3}, {0, 0, 1, 1}, 0, RoundReal48(1.0L / 3)},
        {{10, 10, 40, 40}, {5, 5, 15, 15}, 0, RoundReal48(1.0L / 3)},
        {{0, 0, 0, 50}, {0, 0, 300, 100}, 0, 2}, // no width: the height decides
    };
    for (const tCase &k : cases)
        EXPECT_EQ(FitScale(k.Extents, k.Client, k.Margin), k.Expected);
    // Proves that the rounding changes this value, so the exact comparisons above would notice if
    // FitScale left it out.
    EXPECT_NE(RoundReal48(1.0L / 3), 1.0L / 3);
}

TEST_F(Drawing, FitToWindowMovesTheDrawingToTheGridCornerAndZooms) {
    tProcessBlock &a = Block<tProcessBlock>(100, 50, 220, 110);
    tProcessBlock &b = Block<tProcessBlock>(300, 200, 420, 260);
    ASSERT_TRUE(FitToWindow(doc, 709, 367));
    // The extents start at (100, 50) and are moved to (17, 17). Both blocks shift by (-83, -33),
    // so the distance between them stays the same.
    EXPECT_EQ((tWorldRect{a.Left, a.Top, a.Right, a.Bottom}), (tWorldRect{17, 17, 137, 77}));
    EXPECT_EQ((tWorldRect{b.Left, b.Top, b.Right, b.Bottom}), (tWorldRect{217, 167, 337, 227}));
    // min(708 / 354, 366 / 244)
    EXPECT_EQ(View.Zoom, 1.5f);
}

TEST_F(Drawing, FitToWindowSnapsAfterMoving) {
    View.GridSnap = true;
    tProcessBlock &a = Block<tProcessBlock>(100, 50, 220, 110);
    ASSERT_TRUE(FitToWindow(doc, 800, 600));
    // moved to (17, 17)-(137, 77), centre (77, 47) snapped to (64, 32)
    EXPECT_EQ((tWorldRect{a.Left, a.Top, a.Right, a.Bottom}), (tWorldRect{4, 2, 124, 62}));
    // The size is taken after the snap: right edge 124 + 17 = 141. The position before it, 137,
    // would give 154 and a smaller zoom. The height allows 599 / 79, which is more, so the width
    // decides.
    EXPECT_EQ(View.Zoom, static_cast<float>(RoundReal48(799.0L / 141)));
}

TEST_F(Drawing, FitToWindowLeavesAnEmptyModelAlone) {
    View.Zoom = 1.25f;
    // With nothing to fit, the call reports false and leaves the zoom as it was.
    EXPECT_FALSE(FitToWindow(doc, 800, 600));
    EXPECT_EQ(View.Zoom, 1.25f);
}

// ---- Move flash

TEST(FlashMoves, DrawsInvertedWaitsErasesAndEmptiesTheList) {
    tRecordingCanvas canvas;
    canvas.SetPenWidth(2);
    // Drops the recorded pen call but not the pen width itself, which is checked again at the end.
    canvas.Clear();
    tRectList moves;
    moves.AddUnique(1, 2, 3, 4);
    moves.AddUnique(5, 6, 7, 8);
    std::size_t callsAtWait = 0;
    int waits = 0;
    FlashMoves(canvas, moves, [&] {
        ++waits;
        // Counts the lines that exist when the wait begins: both must be visible by then, and the
        // other two follow as the erasing pass.
        callsAtWait = canvas.Of(tOp::Line).size();
    });
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(callsAtWait, 2u);
    std::vector<tCall> lines = canvas.Of(tOp::Line);
    // The same two lines are drawn twice in the same order. Inverting a pixel a second time brings
    // back what was there, so the picture underneath needs no repaint.
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].Args, (i % 2 == 0 ? Rect(1, 2, 3, 4) : Rect(5, 6, 7, 8)));
        EXPECT_EQ(lines[i].PenWidth, 3);
        EXPECT_EQ(lines[i].PenMode, tPenMode::Inverting);
    }
    EXPECT_EQ(canvas.PenWidth(), 2);
    EXPECT_EQ(canvas.PenMode(), tPenMode::Normal);
    // The list is used up, so a later flash does not show old moves again.
    EXPECT_EQ(moves.Count(), 0);
}

TEST(FlashMoves, NothingToFlashDoesNotWait) {
    tRecordingCanvas canvas;
    tRectList moves;
    int waits = 0;
    FlashMoves(canvas, moves, [&] { ++waits; });
    EXPECT_EQ(waits, 0);
    // An empty list has to return before touching the canvas; a wait with nothing on the screen
    // would just delay the program.
    EXPECT_TRUE(canvas.Calls.empty());
}

// ---- Loading pictures

class LoadingPictures : public Drawing {
protected:
    tElement &Element() {
        tProcessBlock &p = Block<tProcessBlock>(0, 0, 120, 60);
        // A file name alone loads nothing: PictureLoaded stays false until LoadPicture has run
        // with success.
        p.PictureFile = "C:\\PICS\\LATHE.BMP";
        return p;
    }
};

TEST_F(LoadingPictures, ReaderSuccessLoadsThePicture) {
    tElement &e = Element();
    std::string asked;
    // The reader gets the name as stored in the element and fills the element's bitmap in place;
    // its result decides whether the picture counts as loaded.
    PictureReader = [&](const std::string &file, tBitmap &picture) {
        asked = file;
        picture.Width = 64;
        picture.Height = 32;
        return true;
    };
    EXPECT_TRUE(LoadPicture(e, sink));
    EXPECT_EQ(asked, "C:\\PICS\\LATHE.BMP");
    EXPECT_TRUE(e.PictureLoaded);
    EXPECT_EQ(e.Picture.Width, 64);
    EXPECT_EQ(e.Picture.Height, 32);
    EXPECT_TRUE(sink.Entries.empty());
}

TEST_F(LoadingPictures, EmptyFileNameLoadsNothingSilently) {
    tElement &e = Element();
    e.PictureFile.clear();
    // Set by hand to show that an empty name also clears the mark of an earlier picture.
    e.PictureLoaded = true;
    int reads = 0;
    // Counts its calls, because the reader must not be asked for an empty name.
    PictureReader = [&](const std::string &, tBitmap &) { return ++reads > 0; };
    EXPECT_FALSE(LoadPicture(e, sink));
    EXPECT_FALSE(e.PictureLoaded);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(sink.Entries.empty());
}

TEST_F(LoadingPictures, FailureFollowsTheMissingPictureChoice) {
    tElement &e = Element();
    // An exception from the reader must count as a failed load and not reach the caller. The
    // return type is written out because a lambda that just throws would be taken as returning
    // nothing.
    PictureReader = [](const std::string &, tBitmap &) -> bool { throw std::runtime_error("bad"); };

    // Without the GUI's dialog: a warning naming the element and the file.
    EXPECT_FALSE(LoadPicture(e, sink));
    EXPECT_FALSE(e.PictureLoaded);
    ASSERT_EQ(sink.Entries.size(), 1u);
    EXPECT_EQ(sink.Entries[0].Caption, "Warning");
    // Looks for the parts of the text, so the warning's layout and line breaks may change without
    // breaking the test.
    EXPECT_NE(sink.Entries[0].Text.find("Missing or bad image file"), std::string::npos);
    EXPECT_NE(sink.Entries[0].Text.find("Node: Process"), std::string::npos);
    EXPECT_NE(sink.Entries[0].Text.find("File: C:\\PICS\\LATHE.BMP"), std::string::npos);

    // The dialog shows and its choice lasts.
    int shown = 0;
    // Once the dialog is set it replaces the warning. It is given the choice in force, and what it
    // returns is kept in MissingPictureChoice for later failures.
    MissingPictureDialog = [&](const std::string &node, const std::string &file,
                               tMissingPictureChoice current) {
        ++shown;
        EXPECT_EQ(node, "Process");
        EXPECT_EQ(file, "C:\\PICS\\LATHE.BMP");
        EXPECT_EQ(current, tMissingPictureChoice::ShowAgain);
        return tMissingPictureChoice::JustBeep;
    };
    LoadPicture(e, sink);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(MissingPictureChoice, tMissingPictureChoice::JustBeep);
    // The choice is now to beep, so the dialog stays closed and the sink gets one beep.
    LoadPicture(e, sink);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(sink.Beeps, 1);

    // Under this choice a failure makes no sound, opens no dialog and adds no message, so the
    // counts stay as they were. The picture still counts as not loaded.
    MissingPictureChoice = tMissingPictureChoice::Ignore;
    LoadPicture(e, sink);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(sink.Beeps, 1);
    EXPECT_EQ(sink.Entries.size(), 1u);
    EXPECT_FALSE(e.PictureLoaded);
}

TEST(MissingPicture, ChoiceTexts) {
    // The texts are C strings, so they are compared by content and not by address.
    EXPECT_STREQ(MissingPictureChoiceText(tMissingPictureChoice::ShowAgain), "Show this box again");
    EXPECT_STREQ(MissingPictureChoiceText(tMissingPictureChoice::JustBeep), "Just beep");
    EXPECT_STREQ(MissingPictureChoiceText(tMissingPictureChoice::Ignore), "Ignore it");
}

} // namespace
} // namespace fv
