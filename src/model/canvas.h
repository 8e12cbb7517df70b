// The drawing surface every painting of the model is written against. The GUI adapts it to its
// painter (window, SVG and bitmap output); the tests record its calls. A canvas carries the drawing
// state (pen, brush, font, pen position) itself, so drawing code reads and restores it the same way
// on every surface; an adapter reads the state whenever a primitive is called.
//
// Coordinates are screen pixels. Colours are 0x00BBGGRR. Rectangle, RoundRect and Ellipse follow
// the usual raster convention: the right and bottom edges lie just outside the shape; they are
// outlined with the pen and filled with the brush unless the brush is clear. TextOut puts the
// top-left corner of the text at the point and fills the text background with the brush colour
// unless the brush is clear.
//
// The appearance stack: ApplyItem remembers the pen colour, brush colour and pen width and sets
// those of an appearance item; RestoreItem puts the latest remembered state back. Painting routines
// undo their steps in reverse order before they return (tAppliedItem does it on every exit path);
// RestoreAll undoes whatever is still pending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/appearance.h"

namespace fv {

struct tBitmap;

enum class tPenMode : std::uint8_t { Normal, Inverting };
enum class tPenStyle : std::uint8_t { Solid, Dotted };
enum class tBrushStyle : std::uint8_t { Solid, Clear };

inline constexpr std::uint32_t ColourBlack = 0x000000;
inline constexpr std::uint32_t ColourWhite = 0xFFFFFF;
inline constexpr std::uint32_t ColourSilver = 0xC0C0C0;
inline constexpr std::uint32_t ColourGrey = 0x808080;

struct tCanvasFont {
    std::string Face = "Arial";
    int Size = 8;             // points
    std::uint8_t Style = 0;   // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    std::uint32_t Colour = 0; // 0x00BBGGRR
    bool operator==(const tCanvasFont &) const = default;
};

struct tPoint {
    int X = 0, Y = 0;
    bool operator==(const tPoint &) const = default;
};

struct tTextSize {
    int Width = 0, Height = 0;
    bool operator==(const tTextSize &) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // State. The setters are virtual so that an adapter can forward a change at once; overrides
    // call the base to keep the state.
    std::uint32_t PenColour() const { return PenColourValue; }
    int PenWidth() const { return PenWidthValue; }
    tPenMode PenMode() const { return PenModeValue; }
    tPenStyle PenStyle() const { return PenStyleValue; }
    std::uint32_t BrushColour() const { return BrushColourValue; }
    tBrushStyle BrushStyle() const { return BrushStyleValue; }
    const tCanvasFont &Font() const { return FontValue; }
    tPoint PenPosition() const { return Position; }

    virtual void SetPenColour(std::uint32_t colour) { PenColourValue = colour; }
    virtual void SetPenWidth(int width) { PenWidthValue = width; }
    virtual void SetPenMode(tPenMode mode) { PenModeValue = mode; }
    virtual void SetPenStyle(tPenStyle style) { PenStyleValue = style; }
    virtual void SetBrushColour(std::uint32_t colour) { BrushColourValue = colour; }
    virtual void SetBrushStyle(tBrushStyle style) { BrushStyleValue = style; }
    virtual void SetFont(const tCanvasFont &font) { FontValue = font; }

    // Primitives.
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // Pen-position drawing in terms of Line; an adapter may draw connected lines itself.
    virtual void MoveTo(int x, int y) { Position = {x, y}; }
    virtual void LineTo(int x, int y) {
        Line(Position.X, Position.Y, x, y);
        Position = {x, y};
    }
    virtual void Polyline(const std::vector<tPoint> &points) = 0;
    virtual void Polygon(const std::vector<tPoint> &points) = 0;
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    // radiusX, radiusY: the radii of the rounded corners.
    virtual void RoundRect(int left, int top, int right, int bottom, int radiusX, int radiusY) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // Width and height of a text in the current font, in pixels.
    virtual tTextSize TextExtent(std::string_view text) = 0;
    // The element's picture stretched into the rectangle.
    virtual void StretchDraw(int left, int top, int right, int bottom, const tBitmap &picture) = 0;

    // The appearance stack (see the head of this file): an item of a scheme, or an item itself.
    void ApplyItem(const tAppearance &scheme, int item);
    void ApplyItem(const tAppearanceItem &item);
    // Does nothing when nothing is pending.
    void RestoreItem();
    void RestoreAll();
    int PendingItems() const { return static_cast<int>(Saved.size()); }

private:
    struct tSavedState {
        std::uint32_t Pen;
        std::uint32_t Brush;
        int Width;
    };

    std::uint32_t PenColourValue = ColourBlack;
    int PenWidthValue = 1;
    tPenMode PenModeValue = tPenMode::Normal;
    tPenStyle PenStyleValue = tPenStyle::Solid;
    std::uint32_t BrushColourValue = ColourWhite;
    tBrushStyle BrushStyleValue = tBrushStyle::Solid;
    tCanvasFont FontValue;
    tPoint Position;
    std::vector<tSavedState> Saved;
};

// Applies an appearance item for the lifetime of the guard.
class tAppliedItem {
public:
    tAppliedItem(Canvas &canvas, const tAppearance &scheme, int item) : Target(canvas) {
        Target.ApplyItem(scheme, item);
    }
    ~tAppliedItem() { Target.RestoreItem(); }
    tAppliedItem(const tAppliedItem &) = delete;
    tAppliedItem &operator=(const tAppliedItem &) = delete;

private:
    Canvas &Target;
};

} // namespace fv
