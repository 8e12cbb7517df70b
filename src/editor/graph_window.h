// The Graph window (tDraw): the model drawn at the program's zoom and scroll
// position, the view commands of the Graph menu, and the editing of the model
// with the mouse, the keyboard and the popup menu. Every edit is a command of
// the session (one step of its undo stack); the window repaints when the
// session says the document changed, whoever changed it.
//
// The picture of the model is kept in an image of the client area and painted
// again where the window is invalidated; while the tick loop runs only the
// blocks invalidated by InvalidateBlocks are painted again, so the connections
// drawn before the run stay on the screen. The rubber bands of the mouse
// (dotted, inverting) and the flash of the moves are drawn over that picture
// each time the window is shown on the screen; "drawn" flags say which of them
// are on.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/lists.h"

class QAction;
class QMenu;
class QScrollBar;
class QTimer;

namespace fv {

struct tDrawContext;
class tSessionSignals;

class tDraw : public QWidget {
    Q_OBJECT
public:
    explicit tDraw(tSessionSignals &session, QWidget *parent = nullptr);
    ~tDraw() override;

    static constexpr const char *WindowHint =
        "Build the model here. See HELP on how to use the two mouse buttons. ";

    // View commands of the Graph menu.
    void ZoomIn(bool shift, bool alt);
    void ZoomOut(bool shift, bool alt);
    void FitToWindow();
    void SetZoomToOne();
    // With the Shift key held now, boxes wider than their text are narrowed as
    // well.
    void FitBoxesToText();
    void FitBoxesToText(bool shift);
    // Hide Pictures: the main window keeps the check; this follows it.
    void SetHidePictures(bool hide);
    // "Graph -- " and the file name, with " (Modified)" when the model is
    // modified.
    void UpdateCaption();

    // The run's move flash: the segments drawn with an inverting pen 3 wide,
    // about 300 ms of waiting (timers and painting go on, input stays queued),
    // the segments erased; the list is emptied.
    void FlashMoves(tRectList &moves);
    // The run's refresh: the box of every block is painted again, when the events flow next (a
    // run refreshes far more often than the screen shows it).
    void InvalidateBlocks();

    // The Edit menu's selection: the elements inside the area shown, else the selected element.
    std::vector<int> Selection() const;
    // Select All: the area shown is the whole drawing.
    void SelectAll();
    // Where the pointer is, in world coordinates, while it is over the drawing.
    std::optional<std::array<int, 2>> PointerWorld() const;
    // The pasted elements become the selection (their area is shown).
    void SelectPasted(const std::vector<int> &positions);
    // Ends a drag, an area or a connection being drawn (Escape); false when there was none.
    bool CancelInteraction();

    // The main window calls this when the Graph window becomes the active child window: it moves
    // to the front of the window order. Returns whether the order changed (the commands follow).
    bool Activated();

    // The client area, without the scroll bars.
    QSize ClientSize() const;

    // Windows of other parts opened from the popup menu, connected by the main
    // window: the Statistics window, the Parts on Hand window (assembly points),
    // the Resource Use dialog and the help topic of a context number.
    std::function<void(tElement &)> ShowStatistics;
    std::function<void(tElement &)> ShowPartsOnHand;
    std::function<void(tElement &)> ShowResourceUse;
    std::function<void(int)> ShowHelpContext;
    // The critical path drawn under the elements, when one is to be shown.
    std::function<std::vector<const tElement *>()> CriticalPath;
    // The input box of New Label and Edit Label (caption, prompt, default text):
    // the text typed, or the default text on Cancel. A modal QInputDialog unless
    // replaced.
    std::function<std::string(const std::string &caption, const std::string &prompt,
                              const std::string &defaultText)>
        InputBox;

    // Interaction state (screen rectangles in client pixels).
    struct tBand {
        std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
        bool Drawn = false;
    };
    bool DefiningArea() const { return DefiningAreaFlag; }
    bool AreaShown() const { return AreaShownFlag; }
    bool Connecting() const { return ConnectingFlag; }
    bool Moving() const { return MovingFlag; }
    const tBand &Area() const { return AreaBand; }
    const tBand &DragRect() const { return Drag; }
    // The last press point in world coordinates: where the New commands place an
    // element and what Zoom In and Zoom Out centre on.
    int PressWorldX() const { return PressWorld[0]; }
    int PressWorldY() const { return PressWorld[1]; }
    // New and Open put the press point back to (0, 0).
    void SetPressWorld(int x, int y);

    // The popup menu and its items.
    QMenu *PopupMenu1 = nullptr;
    QAction *HelpOnComponent1 = nullptr;
    QMenu *New1 = nullptr;
    QAction *NewLabel = nullptr;
    QAction *NewGenerator = nullptr;
    QAction *NewNode2 = nullptr;
    QAction *NewSyncPoint = nullptr;
    QAction *NewAssemblePoint = nullptr;
    QAction *NewRemover = nullptr;
    QAction *NewCompound = nullptr;
    QAction *NewConnector = nullptr;
    QAction *CloneNode = nullptr;
    QAction *MakeDefault = nullptr;
    QAction *EditNode = nullptr;
    QAction *EditLabel = nullptr;
    QAction *SetWeight = nullptr;
    QAction *DeleteItem = nullptr;
    QMenu *RemoveComponent1 = nullptr;
    QAction *ShowStats = nullptr;
    QAction *ShowResource = nullptr;
    // The move flash's tick source.
    QTimer *Timer1 = nullptr;
    QScrollBar *HorzScrollBar = nullptr;
    QScrollBar *VertScrollBar = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreatePopupMenu();
    // FormMouseDown, FormMouseMove, FormMouseUp.
    void Press(Qt::MouseButton button, bool shift, int x, int y, QPoint global);
    void Move(int x, int y);
    void Release(int x, int y);
    void ReleaseDefiningArea();
    void ReleaseMovingArea();
    void ReleaseConnecting(int x, int y);
    void ReleaseMoving(int x, int y);
    void MoveAreaContents();
    void Connect(tElement &source, tElement &target);
    void EnablePopup(int position);
    void PopupMenu1Popup();

    // Popup commands.
    void NewBlock(tKind kind, const char *failure);
    void NewLabelClick();
    void NewCompoundClick();
    void NewConnectorClick();
    void CloneNodeClick();
    void MakeDefaultClick();
    void EditNodeClick();
    void EditLabelClick();
    void SetWeightClick();
    void DeleteItemClick();
    void RemoveMemberClick(int member);
    void ShowStatsClick();
    void ShowResourceClick();
    void HelpOnComponentClick();

    void Zoom(bool in, bool shift, bool alt);
    // Ends every interaction state and erases the rubber bands.
    void EndInteraction();

    // Rubber bands.
    void DrawBand(tBand &band);
    void EraseBand(tBand &band);
    void DrawDrag();
    void EraseDrag();
    void InvalidateBand(const tBand &band);

    // Scroll bars: ranges as the extents of the model at the zoom; the bars show
    // when the range exceeds the client area.
    void UpdateScrollRanges();
    void SetScrollRanges(int horizontal, int vertical);
    void ScrollChanged();

    // Painting.
    tDrawContext PaintContext() const;
    void EnsureBuffer();
    void Render(const QRegion &region);
    void InvalidateModel(const QRegion &region);
    void InvalidateAll();
    QRect ScreenRect(const tWorldRect &r) const;
    void ReportPaintErrors(std::vector<std::pair<std::string, std::string>> messages);

    // The session's view state: zoom, scroll, grid and drawing options.
    tViewState &View() const;

    // The elements inside the area shown (by their centres), connectors aside.
    std::vector<int> AreaContents() const;
    // Shows the area around the world rectangle.
    void ShowArea(const tWorldRect &world);
    void ReportError(const std::string &text);
    template<class Stage, class F> void GuardedStage(const char *stage, F &&work);
    tElement *SelectedItem() const;
    tElement *InDocument(tElement *e) const;
    std::string AskText(const std::string &caption, const std::string &defaultText);
    void MeasureLabel(tLabel &label);

    tSessionSignals &Session;
    bool DefiningAreaFlag = false;
    bool AreaShownFlag = false;
    bool ConnectingFlag = false;
    bool MovingFlag = false;
    tBand AreaBand;
    tBand TargetArea;
    tBand Drag;
    tBand DragPress;
    int PressScreen[2] = {0, 0};
    std::int16_t PressWorld[2] = {0, 0};
    tElement *ConnectionSource = nullptr;
    tElement *ConnectionTarget = nullptr;
    tElement *PopupElement = nullptr;
    std::vector<QAction *> MemberActions;
    std::string LastHint;

    QImage Buffer;
    QRegion BufferDirty;
    int HorzRange = 0;
    int VertRange = 0;
    bool HorzVisible = false;
    bool VertVisible = false;
    std::vector<tSegment> FlashSegments;
    std::vector<std::pair<std::string, std::string>> LastPaintErrors;
    bool ReportingPaintErrors = false;
};

} // namespace fv
