// The model's drawing Canvas on a QPainter: the Graph window paints through it,
// and the clipboard paints SVG and PNG pictures through it. The painter and its
// device belong to the caller; the canvas only forwards the drawing state it
// carries to the painter when a primitive is drawn. The font and its metrics
// are made once for each change of the canvas's font: while the canvas draws,
// nothing else sets the painter's font.
//
// Colours are 0x00BBGGRR. Shapes follow the raster convention of the Canvas:
// their right and bottom edges lie just outside. The inverting pen mode inverts
// the pixels under the pen (drawing the same figure twice restores them) where
// the painter supports raster operations (images and raster widget backing
// stores); elsewhere it draws with the plain pen.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/model_text.h"
#include "model/appearance.h"
#include "model/canvas.h"

class QPainter;
class QPaintDevice;

namespace fv {

QColor ToQColor(std::uint32_t colour);
std::uint32_t FromQColor(const QColor &colour);
// The background of the Graph, Time Line, Summary, Table, Resource Use and Statistics windows:
// the brush colour of the scheme's "Screen" item.
QColor ScreenColour(const tAppearance &scheme);

// A canvas font as a QFont: face name, point size (a size below 1 point draws
// at 1 point), style bits.
QFont ToQFont(const tCanvasFont &font);
// Width and height of a text in a font on a paint device (its resolution
// decides the pixels).
tTextSize MeasureText(const tCanvasFont &font, std::string_view text, const QPaintDevice *device);

// Gives an image the resolution of a device of these dots per inch (a widget's logical DPI), so
// that text measured or drawn on it takes the pixels it takes on that device.
void SetImageResolution(QImage &image, int dpiX, int dpiY);

// The QImage an element's picture holds, or none.
const QImage *PictureImage(const tBitmap &picture);

class tQtCanvas : public Canvas {
public:
    explicit tQtCanvas(QPainter &painter);

    void Line(int x1, int y1, int x2, int y2) override;
    void Polyline(const std::vector<tPoint> &points) override;
    void Polygon(const std::vector<tPoint> &points) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void RoundRect(int left, int top, int right, int bottom, int radiusX, int radiusY) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, std::string_view text) override;
    tTextSize TextExtent(std::string_view text) override;
    void StretchDraw(int left, int top, int right, int bottom, const tBitmap &picture) override;

    // The dotted, inverting outline of a rectangle: the rubber bands of the
    // editor.
    void FocusRect(int left, int top, int right, int bottom);

    QPainter &Painter() { return Target; }

private:
    void UsePen();
    void UsePenAndBrush();
    void UseFont();

    QPainter &Target;
    bool RasterOps;
    // The font last given to the painter (its colour aside) and its metrics there.
    std::optional<tCanvasFont> UsedFont;
    std::optional<QFontMetrics> Metrics;
};

// A picture painted through a canvas into an SVG document (for the clipboard);
// the painting gets a canvas on a white ground of the given size in pixels at
// 96 dots per inch.
QByteArray PaintSvg(QSize size, const std::function<void(Canvas &)> &paint);
// The same painting into an image filled with a background colour first.
QImage PaintImage(QSize size, std::uint32_t background, const std::function<void(Canvas &)> &paint);

} // namespace fv
