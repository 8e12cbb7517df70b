/*
 * Draws the model's lines, shapes, text and pictures with a QPainter. Each line or shape first
 * copies the canvas's current pen, and for filled figures its brush, to the painter; text and
 * pictures set the composition mode themselves, because a shape may have left the inverting one
 * behind. Shapes all pass through one rectangle rule that keeps their right and bottom edges
 * outside. The painter must already be active on its device when a canvas is built on it, as
 * PaintSvg and PaintImage do. Both run a caller's painting function inside an inner block, so that
 * painting has ended before the result is returned.
 */
#include "editor/qt_canvas.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "model/document.h"

namespace fv {

namespace {

constexpr int ScreenDpi = 96;
constexpr double InchesPerMetre = 39.3700787;

// Accepts corners in either order and never returns an empty rectangle. Edges 10 and 20 give a
// width of 10, pixels 10 to 19; edges 10 and 10 still give one pixel.
QRect ShapeRect(int left, int top, int right, int bottom) {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // The right and bottom edges lie outside the shape.
    return QRect(left, top, std::max(right - left - 1, 0) + 1, std::max(bottom - top - 1, 0) + 1);
}

QPolygon ToPolygon(const std::vector<tPoint> &points) {
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const tPoint &p : points)
        polygon << QPoint(p.X, p.Y);
    return polygon;
}

} // namespace

// QImage stores dots per metre as whole numbers, so the value is rounded: 96 dots per inch becomes
// 3779.53 and is stored as 3780.
void SetImageResolution(QImage &image, int dpiX, int dpiY) {
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpiX * InchesPerMetre)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpiY * InchesPerMetre)));
}

// Red is taken from the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte
// is ignored.
QColor ToQColor(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QColor ScreenColour(const tAppearance &scheme) {
    return ToQColor(ColourOfIndex(scheme[apScreen].BrushColour));
}

// The reverse of ToQColor; the colour's alpha is dropped.
std::uint32_t FromQColor(const QColor &colour) {
    return static_cast<std::uint32_t>(colour.red()) |
           (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

QFont ToQFont(const tCanvasFont &font) {
    QFont f(ToQString(font.Face));
    // A zoom far out scales a font to nothing; it still draws, as small as it
    // can.
    f.setPointSize(std::max(font.Size, 1));
    // The style is a set of bits that combine: 5 is 4 + 1, underlined and bold.
    f.setBold((font.Style & 1) != 0);
    f.setItalic((font.Style & 2) != 0);
    f.setUnderline((font.Style & 4) != 0);
    f.setStrikeOut((font.Style & 8) != 0);
    return f;
}

tTextSize MeasureText(const tCanvasFont &font, std::string_view text, const QPaintDevice *device) {
    QFontMetrics metrics =
        device ? QFontMetrics(ToQFont(font), device) : QFontMetrics(ToQFont(font));
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

// The cast is unchecked, so whatever is stored in Image has to be a QImage. An empty Image gives
// null, which callers must test for.
const QImage *PictureImage(const tBitmap &picture) {
    return static_cast<const QImage *>(picture.Image.get());
}

// The raster operation support is asked once, here. A painter that is not active has no engine,
// and the canvas then never inverts.
tQtCanvas::tQtCanvas(QPainter &painter)
    : Target(painter)
    , RasterOps(painter.paintEngine() != nullptr &&
                painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
    Target.setRenderHint(QPainter::Antialiasing, false);
}

// Runs before every line and shape, so a change of the canvas's pen takes effect at the next
// primitive. The composition mode is set on both branches, since an earlier primitive may have
// left the other one.
void tQtCanvas::UsePen() {
    QPen pen(ToQColor(PenColour()));
    // Qt treats a pen of width 0 as cosmetic, ignoring the painter's scale; at least 1 keeps the
    // pen an ordinary one.
    pen.setWidth(std::max(PenWidth(), 1));
    pen.setStyle(PenStyle() == tPenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    Target.setPen(pen);
    if (PenMode() == tPenMode::Inverting && RasterOps)
        Target.setCompositionMode(QPainter::RasterOp_NotDestination);
    else
        Target.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void tQtCanvas::UsePenAndBrush() {
    UsePen();
    if (BrushStyle() == tBrushStyle::Clear)
        Target.setBrush(Qt::NoBrush);
    else
        Target.setBrush(ToQColor(BrushColour()));
}

void tQtCanvas::UseFont() {
    const tCanvasFont &font = Font();
    // The colour is left out of the comparison because TextOut sets it through the pen. A change
    // of colour alone therefore costs no new font or metrics.
    if (UsedFont && UsedFont->Face == font.Face && UsedFont->Size == font.Size &&
        UsedFont->Style == font.Style)
        return;
    Target.setFont(ToQFont(font));
    // The metrics are read from the painter after its font is set, so they fit the font at the
    // device's resolution.
    Metrics.emplace(Target.fontMetrics());
    UsedFont = font;
}

void tQtCanvas::Line(int x1, int y1, int x2, int y2) {
    UsePen();
    Target.drawLine(x1, y1, x2, y2);
}

void tQtCanvas::Polyline(const std::vector<tPoint> &points) {
    if (points.empty())
        return;
    UsePen();
    Target.drawPolyline(ToPolygon(points));
}

void tQtCanvas::Polygon(const std::vector<tPoint> &points) {
    if (points.empty())
        return;
    UsePenAndBrush();
    Target.drawPolygon(ToPolygon(points));
}

void tQtCanvas::Rectangle(int left, int top, int right, int bottom) {
    UsePenAndBrush();
    QRect r = ShapeRect(left, top, right, bottom);
    // QPainter outlines one pixel beyond the rectangle's last pixel.
    Target.drawRect(r.adjusted(0, 0, -1, -1));
}

void tQtCanvas::RoundRect(int left, int top, int right, int bottom, int radiusX, int radiusY) {
    UsePenAndBrush();
    QRect r = ShapeRect(left, top, right, bottom).adjusted(0, 0, -1, -1);
    Target.drawRoundedRect(r, radiusX, radiusY, Qt::AbsoluteSize);
}

void tQtCanvas::Ellipse(int left, int top, int right, int bottom) {
    UsePenAndBrush();
    Target.drawEllipse(ShapeRect(left, top, right, bottom).adjusted(0, 0, -1, -1));
}

void tQtCanvas::TextOut(int x, int y, std::string_view text) {
    if (text.empty())
        return;
    UseFont();
    Target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QString s = ToQString(text);
    // UseFont has filled Metrics by now; dereferencing it earlier would be undefined on a new
    // canvas.
    const QFontMetrics &metrics = *Metrics;
    if (BrushStyle() != tBrushStyle::Clear)
        Target.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                        ToQColor(BrushColour()));
    Target.setPen(ToQColor(Font().Colour));
    // The canvas gives the top of the text, while drawText takes the baseline: with y 100 and an
    // ascent of 12 the baseline is at 112.
    Target.drawText(QPoint(x, y + metrics.ascent()), s);
}

tTextSize tQtCanvas::TextExtent(std::string_view text) {
    UseFont();
    return {Metrics->horizontalAdvance(ToQString(text)), Metrics->height()};
}

void tQtCanvas::StretchDraw(int left, int top, int right, int bottom, const tBitmap &picture) {
    const QImage *image = PictureImage(picture);
    if (image == nullptr || image->isNull())
        return;
    Target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Swapped corners are put in order, so the picture is never mirrored. Edges 10 and 20 give a
    // width of 10, with no one-pixel minimum as for shapes.
    Target.drawImage(QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                           QSize(std::abs(right - left), std::abs(bottom - top))),
                     *image);
}

void tQtCanvas::FocusRect(int left, int top, int right, int bottom) {
    // Inverting ignores the pen's colour, so white matters only as a placeholder there; without
    // raster operations the outline is drawn in black.
    QPen pen(RasterOps ? QColor(Qt::white) : QColor(Qt::black));
    pen.setWidth(1);
    pen.setDashPattern({1, 1});
    Target.setPen(pen);
    Target.setBrush(Qt::NoBrush);
    Target.setCompositionMode(RasterOps ? QPainter::RasterOp_NotDestination
                                        : QPainter::CompositionMode_SourceOver);
    Target.drawRect(ShapeRect(left, top, right, bottom).adjusted(0, 0, -1, -1));
    // The inverting mode is taken back at once, so that direct use of the painter afterwards draws
    // normally.
    Target.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QByteArray PaintSvg(QSize size, const std::function<void(Canvas &)> &paint) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(ScreenDpi);
    generator.setSize(size);
    // The view box equals the size, so one unit of the painting is one pixel of the picture.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    {
        // QSvgGenerator finishes the document when its painter ends, so the painter must be
        // destroyed before data is returned.
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        tQtCanvas canvas(painter);
        paint(canvas);
        canvas.RestoreAll();
    }
    return data;
}

QImage PaintImage(QSize size, std::uint32_t background,
                  const std::function<void(Canvas &)> &paint) {
    // A QImage without width or height is null and cannot be painted on, so an empty size becomes
    // 1 by 1.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // The resolution is set before painting because it decides the pixels of text: 12 points at 96
    // dots per inch are 16 pixels.
    SetImageResolution(image, ScreenDpi, ScreenDpi);
    image.fill(ToQColor(background));
    {
        QPainter painter(&image);
        tQtCanvas canvas(painter);
        paint(canvas);
        canvas.RestoreAll();
    }
    return image;
}

} // namespace fv
