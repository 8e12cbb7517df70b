// A canvas for the drawing tests: records every state change, primitive and text measurement with
// its exact coordinates and the drawing state in force at the call. Texts measure 6 pixels per
// character by 13 pixels, whatever the font, so tests can pin text positions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/canvas.h"
#include "model/document.h"

namespace fv::test {

enum class tOp {
    SetPenColour,
    SetPenWidth,
    SetPenMode,
    SetPenStyle,
    SetBrushColour,
    SetBrushStyle,
    SetFont,
    Line,
    Polyline,
    Polygon,
    Rectangle,
    RoundRect,
    Ellipse,
    TextOut,
    TextExtent,
    StretchDraw
};

struct tCall {
    tOp Op = tOp::Line;
    std::vector<int> Args;      // coordinates, or the value set
    std::vector<tPoint> Points; // Polyline, Polygon
    std::string Text;           // TextOut, TextExtent, SetFont (face)
    // The state in force when the call was made (after it, for a state change).
    std::uint32_t Pen = 0;
    int PenWidth = 1;
    tPenMode PenMode = tPenMode::Normal;
    tPenStyle PenStyle = tPenStyle::Solid;
    std::uint32_t Brush = 0;
    tBrushStyle BrushStyle = tBrushStyle::Solid;
    tCanvasFont Font;
    const tBitmap *Picture = nullptr;
};

class tRecordingCanvas : public Canvas {
public:
    static constexpr int CharWidth = 6;
    static constexpr int TextHeight = 13;

    std::vector<tCall> Calls;
    // Called at every TextOut before it is recorded (a test may raise from it).
    std::function<void(std::string_view)> OnTextOut;

    void SetPenColour(std::uint32_t colour) override {
        Canvas::SetPenColour(colour);
        Record(tOp::SetPenColour, {static_cast<int>(colour)});
    }
    void SetPenWidth(int width) override {
        Canvas::SetPenWidth(width);
        Record(tOp::SetPenWidth, {width});
    }
    void SetPenMode(tPenMode mode) override {
        Canvas::SetPenMode(mode);
        Record(tOp::SetPenMode, {static_cast<int>(mode)});
    }
    void SetPenStyle(tPenStyle style) override {
        Canvas::SetPenStyle(style);
        Record(tOp::SetPenStyle, {static_cast<int>(style)});
    }
    void SetBrushColour(std::uint32_t colour) override {
        Canvas::SetBrushColour(colour);
        Record(tOp::SetBrushColour, {static_cast<int>(colour)});
    }
    void SetBrushStyle(tBrushStyle style) override {
        Canvas::SetBrushStyle(style);
        Record(tOp::SetBrushStyle, {static_cast<int>(style)});
    }
    void SetFont(const tCanvasFont &font) override {
        Canvas::SetFont(font);
        Record(tOp::SetFont, {font.Size}).Text = font.Face;
    }

    void Line(int x1, int y1, int x2, int y2) override { Record(tOp::Line, {x1, y1, x2, y2}); }
    void Polyline(const std::vector<tPoint> &points) override {
        Record(tOp::Polyline, {}).Points = points;
    }
    void Polygon(const std::vector<tPoint> &points) override {
        Record(tOp::Polygon, {}).Points = points;
    }
    void Rectangle(int l, int t, int r, int b) override { Record(tOp::Rectangle, {l, t, r, b}); }
    void RoundRect(int l, int t, int r, int b, int rx, int ry) override {
        Record(tOp::RoundRect, {l, t, r, b, rx, ry});
    }
    void Ellipse(int l, int t, int r, int b) override { Record(tOp::Ellipse, {l, t, r, b}); }
    void TextOut(int x, int y, std::string_view text) override {
        if (OnTextOut)
            OnTextOut(text);
        Record(tOp::TextOut, {x, y}).Text = std::string(text);
    }
    tTextSize TextExtent(std::string_view text) override {
        Record(tOp::TextExtent, {}).Text = std::string(text);
        return {CharWidth * static_cast<int>(text.size()), TextHeight};
    }
    void StretchDraw(int l, int t, int r, int b, const tBitmap &picture) override {
        Record(tOp::StretchDraw, {l, t, r, b}).Picture = &picture;
    }

    // The calls of one operation, in order.
    std::vector<tCall> Of(tOp op) const {
        std::vector<tCall> out;
        for (const tCall &c : Calls)
            if (c.Op == op)
                out.push_back(c);
        return out;
    }
    // The drawing calls (no state changes, no measurements).
    std::vector<tCall> Drawn() const {
        std::vector<tCall> out;
        for (const tCall &c : Calls)
            if (c.Op >= tOp::Line && c.Op != tOp::TextExtent)
                out.push_back(c);
        return out;
    }
    // The texts drawn, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const tCall &c : Of(tOp::TextOut))
            out.push_back(c.Text);
        return out;
    }
    // The first TextOut of a text; Args empty when it was not drawn.
    tCall TextCall(std::string_view text) const {
        for (const tCall &c : Calls)
            if (c.Op == tOp::TextOut && c.Text == text)
                return c;
        tCall none;
        none.Op = tOp::TextOut;
        return none;
    }
    int Count(tOp op) const { return static_cast<int>(Of(op).size()); }
    void Clear() { Calls.clear(); }

private:
    tCall &Record(tOp op, std::vector<int> args) {
        tCall c;
        c.Op = op;
        c.Args = std::move(args);
        c.Pen = PenColour();
        c.PenWidth = PenWidth();
        c.PenMode = PenMode();
        c.PenStyle = PenStyle();
        c.Brush = BrushColour();
        c.BrushStyle = BrushStyle();
        c.Font = Font();
        Calls.push_back(std::move(c));
        return Calls.back();
    }
};

} // namespace fv::test
