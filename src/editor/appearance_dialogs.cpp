/*
 * Two dialogs that edit the session's appearance and view settings, and the colour grid the first
 * one uses. Both load their controls from the session when shown and write back only on OK, inside
 * one session Edit; Cancel just closes. The colour dialog shows one item at a time, so it keeps a
 * working copy of the whole table: choosing a row loads that item into the controls, and a change
 * in the grid or the line width goes back into the copy at once.
 */
#include "editor/appearance_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/dialog_support.h"
#include "editor/session_signals.h"
#include "model/geometry.h"
#include "model/settings.h"

namespace fv {

namespace {

// Serves as the number of rows too: the grid is 4 by 4, which gives the 16 indexes the loops below
// run through.
constexpr int GridColumns = 4;
constexpr int CellSize = 28;

// The lowest byte is red, then green, then blue: 0x0000FF becomes pure red and 0xFF0000 pure blue.
QColor ColourOf(int index) {
    const std::uint32_t c = ColourOfIndex(index);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

// ---- colour grid

tColorGrid::tColorGrid(QWidget *parent) : QWidget(parent) {
    setObjectName("NodeColors");
    setToolTip("Left button foreground, right button background");
}

// The extra pixel matches the one CellRect takes off again: (113 - 1) / 4 gives cells of exactly
// 28.
QSize tColorGrid::sizeHint() const {
    return {GridColumns * CellSize + 1, GridColumns * CellSize + 1};
}

// Indexes run row by row: at the hinted size, index 6 is column 2 of row 1, with its corner at
// (56, 28). The lower bound of 1 keeps the cells from being empty in a very small widget.
QRect tColorGrid::CellRect(int index) const {
    const int cw = std::max(1, (width() - 1) / GridColumns);
    const int ch = std::max(1, (height() - 1) / GridColumns);
    return {(index % GridColumns) * cw, (index / GridColumns) * ch, cw, ch};
}

// The division in CellRect can leave a strip at the right and bottom edges that belongs to no
// cell; a point there gives -1.
int tColorGrid::IndexAt(QPoint p) const {
    for (int i = 0; i < 16; ++i)
        if (CellRect(i).contains(p))
            return i;
    return -1;
}

// The setters repaint but do not emit Clicked, so loading an item through them is not taken for a
// choice by the user.
void tColorGrid::SetForegroundIndex(int index) {
    Foreground = index;
    update();
}

void tColorGrid::SetBackgroundIndex(int index) {
    Background = index;
    update();
}

void tColorGrid::SetForegroundEnabled(bool enabled) {
    FgEnabled = enabled;
    update();
}

void tColorGrid::SetBackgroundEnabled(bool enabled) {
    BgEnabled = enabled;
    update();
}

void tColorGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = CellRect(i);
        const QColor colour = ColourOf(i);
        p.fillRect(r, colour);
        p.setPen(Qt::black);
        // With a one pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, so it is shrunk to keep the frame inside the cell.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const bool fg = FgEnabled && i == Foreground;
        const bool bg = BgEnabled && i == Background;
        if (!fg && !bg)
            continue;
        // The mark must be readable on its own cell: white on dark colours, black on light ones.
        p.setPen(colour.lightness() < 128 ? Qt::white : Qt::black);
        p.drawText(r, Qt::AlignCenter, fg && bg ? "FB" : fg ? "FG" : "BG");
    }
}

// Clicked goes out after every release, even one that hit no cell or used a disabled button; the
// listener then reads indexes that have not changed.
void tColorGrid::mouseReleaseEvent(QMouseEvent *event) {
    const int index = IndexAt(event->position().toPoint());
    if (index >= 0) {
        if (event->button() == Qt::LeftButton && FgEnabled)
            Foreground = index;
        else if (event->button() == Qt::RightButton && BgEnabled)
            Background = index;
        update();
    }
    emit Clicked();
}

// ---- Colors

const char *TColorDlg::ItemName(int item) {
    // The place of a name is both its list row and its index into the working copy, so the order
    // must stay that of the appearance table and of the ap constants LoadItem compares with. Other
    // indexes give an empty name.
    static const char *const names[] = {
        "Start Point", "Process",  "Sync Point",   "Assembly Point", "End Point",
        "Connection",  "Screen",   "Running Node", "Stopped Node",   "Histogram",
        "Summary",     "50 % Bar", "Gauges",       "Compound Node"};
    return item >= 0 && item < 14 ? names[item] : "";
}

TColorDlg::TColorDlg(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("ColorDlg");
    setWindowTitle("Colors");
    NodeType = Hinted(new QListWidget, "NodeType", "Select item here");
    for (int i = 0; i < 14; ++i)
        NodeType->addItem(ItemName(i));
    NodeColors = new tColorGrid;
    Width = Hinted(new QSpinBox, "Width", nullptr);
    Width->setRange(1, 8);
    OverlayBitmap = Hinted(new QCheckBox("Overlay Bitmap"), "OverlayBitmap",
                           "Overlay text on bitmap image, rather than box name below image");
    UseBevel = Hinted(new QCheckBox("Frame Boxes"), "UseBevel", "Place a frame around boxes");
    UseShadow = Hinted(new QCheckBox("Use Shadows"), "UseShadow", "Place shadows behind boxes");
    OKBtn = Hinted(new QPushButton("OK"), "OKBtn", nullptr);
    CancelBtn = Hinted(new QPushButton("Cancel"), "CancelBtn", nullptr);
    OKBtn->setDefault(true);

    auto *widthLabel = new QLabel("Line width");
    widthLabel->setBuddy(Width);
    auto *right = new QVBoxLayout;
    right->addWidget(NodeColors);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(Width);
    right->addLayout(widthRow);
    right->addWidget(OverlayBitmap);
    right->addWidget(UseBevel);
    right->addWidget(UseShadow);
    right->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(NodeType);
    top->addLayout(right);
    QDialogButtonBox *buttons = ButtonRow(
        {{OKBtn, QDialogButtonBox::AcceptRole}, {CancelBtn, QDialogButtonBox::RejectRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // Connected after the controls are set up, so the change from 0 to 1 that setRange forces on
    // the spin box does not reach StoreControls.
    connect(NodeType, &QListWidget::currentRowChanged, this, &TColorDlg::NodeTypeClick);
    connect(NodeColors, &tColorGrid::Clicked, this, &TColorDlg::StoreControls);
    connect(Width, &QSpinBox::valueChanged, this, &TColorDlg::StoreControls);
    connect(OKBtn, &QPushButton::clicked, this, &TColorDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TColorDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Loading again then would throw away the edits made so far.
    if (!event->spontaneous())
        FormActivate();
}

void TColorDlg::FormActivate() {
    // A fresh copy at each opening, so edits dropped by an earlier Cancel do not come back.
    Working = Session.Session().Appearance();
    // setCurrentRow signals only when the row changes. With row 0 already current NodeTypeClick
    // would not run and the controls would keep the old values, so the item is loaded directly.
    if (NodeType->currentRow() == 0)
        LoadItem(0);
    else
        NodeType->setCurrentRow(0);
    // These three flags belong to no single item; they bypass the working copy and are read from
    // the check boxes on OK.
    OverlayBitmap->setChecked(Session.Session().View().Overlay);
    UseBevel->setChecked(Session.Session().View().Frames);
    UseShadow->setChecked(Session.Session().View().Shadows);
}

void TColorDlg::NodeTypeClick(int item) {
    LoadItem(item);
}

void TColorDlg::LoadItem(int item) {
    // The list reports row -1 when it has no current row.
    if (item < 0 || item >= 14)
        return;
    // Width->setValue emits valueChanged, which leads to StoreControls; the flag keeps values that
    // are merely being shown from being written back.
    Loading = true;
    const tAppearanceItem &a = Working[static_cast<std::size_t>(item)];
    NodeColors->SetBackgroundEnabled(true);
    // Screen, Running Node and Stopped Node have a brush colour only.
    NodeColors->SetForegroundEnabled(item < apScreen || item > apStoppedNode);
    // Set even where the foreground is disabled: StoreControls always writes both colours, so the
    // item's pen colour comes back unchanged.
    NodeColors->SetForegroundIndex(a.PenColour);
    NodeColors->SetBackgroundIndex(a.BrushColour);
    Width->setValue(a.PenWidth);
    Loading = false;
}

void TColorDlg::StoreControls() {
    const int item = NodeType->currentRow();
    if (Loading || item < 0 || item >= 14)
        return;
    tAppearanceItem &a = Working[static_cast<std::size_t>(item)];
    a.PenColour = static_cast<std::uint8_t>(NodeColors->ForegroundIndex());
    a.BrushColour = static_cast<std::uint8_t>(NodeColors->BackgroundIndex());
    a.PenWidth = static_cast<std::uint8_t>(Width->value());
}

void TColorDlg::OKBtnClick() {
    // Stores the shown item once more; the items visited before it are already in the working
    // copy.
    StoreControls();
    tSession &session = Session.Session();
    session.Edit(
        "Colors",
        [&](tScreen &) {
            session.Appearance() = Working;
            session.View().Overlay = OverlayBitmap->isChecked();
            session.View().Frames = UseBevel->isChecked();
            session.View().Shadows = UseShadow->isChecked();
        },
        tSession::tRebuild::None);
    accept();
    // Happens only on OK, after the Edit, so the preferences are written as they stand with the
    // change made.
    WriteSettings(Session.Session().Preferences(),
                  SettingsFileName(Session.Session().Directories()));
}

// ---- Grid Use

TGridDialog::TGridDialog(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("GridDialog");
    setWindowTitle("Grid Use");
    setToolTip("Use imaginary grid on graph window");
    SnapToGrid = Hinted(new QCheckBox("Snap center to grid"), "SnapToGrid",
                        "Move center of item to nearest grid point during move or create");
    GridSize = Hinted(new QSpinBox, "GridSize", "How far apart are the grid points");
    // setValue keeps to this range, so a stored size of 1 would show as 2 and be saved as 2 on OK.
    // The upper end fits the 8 bit cast in OKBtnClick.
    GridSize->setRange(2, 64);
    OKBtn = Hinted(new QPushButton("OK"), "OKBtn", nullptr);
    CancelBtn = Hinted(new QPushButton("Cancel"), "CancelBtn", nullptr);
    OKBtn->setDefault(true);

    auto *sizeLabel = new QLabel("Grid size");
    sizeLabel->setBuddy(GridSize);
    auto *grid = new QGridLayout;
    grid->addWidget(SnapToGrid, 0, 0, 1, 2);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(GridSize, 1, 1);
    QDialogButtonBox *buttons = ButtonRow(
        {{OKBtn, QDialogButtonBox::AcceptRole}, {CancelBtn, QDialogButtonBox::RejectRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TGridDialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TGridDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // As in the colour dialog, only a show requested by the program reloads the controls.
    if (!event->spontaneous())
        FormActivate();
}

// Two plain values need no working copy: the controls hold the pending state until OK.
void TGridDialog::FormActivate() {
    SnapToGrid->setChecked(Session.Session().View().GridSnap);
    GridSize->setValue(Session.Session().View().GridSize);
}

void TGridDialog::OKBtnClick() {
    tSession &session = Session.Session();
    // Both values change within one Edit. Unlike the colour dialog, this one does not write the
    // settings file afterwards.
    session.Edit(
        "Grid",
        [&](tScreen &) {
            session.View().GridSnap = SnapToGrid->isChecked();
            session.View().GridSize = static_cast<std::uint8_t>(GridSize->value());
        },
        tSession::tRebuild::None);
    accept();
}

} // namespace fv
