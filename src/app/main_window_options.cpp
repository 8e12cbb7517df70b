// The main window's Options commands: fonts, colours, grid, defaults and resources.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include "editor/dialogs.h"
#include "editor/qt_canvas.h"
#include "model/defaults.h"
#include "session/session.h"

namespace fv {

namespace {

// Starts from the old record, so a field not set here keeps its value.
tFontRecord RecordOfFont(const QFont &font, const tFontRecord &old) {
    tFontRecord r = old;
    r.FaceName = FromQString(font.family().left(31));
    int points = font.pointSize();
    // A QFont sized in pixels reports a point size of -1. The pixels are then converted at 96 per
    // inch: 16 pixels give 16 * 72 / 96 = 12 points.
    if (points <= 0)
        points = static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
    // The lower bound keeps the size positive, the upper one keeps it within 16 bits.
    r.Size = static_cast<std::int16_t>(std::clamp(points, 1, 32767));
    r.PixelsPerInch = 96;
    // One bit for each style, read back by DialogFontOf: bold and italic together give 1 | 2 = 3.
    r.Style = static_cast<std::uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                        (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
    return r;
}

QFont DialogFontOf(const tFontRecord &r) {
    QFont f(ToQString(r.FaceName));
    // QFont refuses a point size of zero or less, so such a record opens the dialog at 1.
    f.setPointSize(std::max<int>(1, r.Size));
    f.setBold((r.Style & 1) != 0);
    f.setItalic((r.Style & 2) != 0);
    f.setUnderline((r.Style & 4) != 0);
    f.setStrikeOut((r.Style & 8) != 0);
    return f;
}

} // namespace

// ---- Options

void TOstrMain::ApplyFont(const QFont &font, tFontRecord &record) {
    record = RecordOfFont(font, record);
}

void TOstrMain::ChangeFontClick() {
    tScreen &doc = *Document;
    tLabel *label = nullptr;
    // The range tests must come before At. Without a selected label the Graph window's command
    // changes GraphFont.
    if (ActiveWindowKind == wkGraph && doc.Selected >= 0 && doc.Selected < doc.Count() &&
        doc.At(doc.Selected)->Kind == kindLabel)
        label = dynamic_cast<tLabel *>(doc.At(doc.Selected));
    tFontRecord *record = nullptr;
    switch (ActiveWindowKind) {
    case wkGraph:
        record = label ? &label->Font : &doc.GraphFont;
        break;
    case wkTable:
        record = &doc.TableFont;
        break;
    case wkSummary:
        record = &doc.SummaryFont;
        break;
    case wkTimeLine:
    case wkResourceUse:
        record = &doc.TimeLineFont;
        break;
    default:
        break;
    }
    QFont font = record ? DialogFontOf(*record) : ChartsFont;
    if (!AskFont(font))
        return;
    // The lambda writes through record, which points into the document or its label, so both must
    // stay in place until the edit is done. A null record means the charts' font, which this
    // window holds itself.
    if (record)
        Session->Edit(
            "Font", [&](tScreen &) { ApplyFont(font, *record); }, tSession::tRebuild::None);
    else
        ChartsFont = font;
    Session->MarkModified();
    RefreshAll();
}

void TOstrMain::SetColorsClick() {
    RunColorsDialog(*Signals, this);
    RefreshAll();
    // RefreshAll does not reach the progress display, so it is repainted on its own.
    SimProgress->update();
}

void TOstrMain::GridClick() {
    RunGridDialog(*Signals, this);
}

void TOstrMain::ClearDefaultsClick() {
    ClearDefaults(Session->Directories());
}

void TOstrMain::EditResourceClick() {
    RunResourcePoolDialog(*Signals, this);
    ResetClick();
    Session->Edit(
        "Resources",
        [](tScreen &doc) {
            // The usage is rebuilt from the pool as ResetPool leaves it, so the two calls cannot
            // change places.
            doc.Pool.ResetPool();
            doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);
        },
        tSession::tRebuild::None);
    Children[wkResourceUse]->update();
}

} // namespace fv
