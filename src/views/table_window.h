// The Table window (tTablForm): one of three plain-text listings of the model, built again after
// the data changed (its owner calls Refresh on every change of the model and every refresh of a
// run, so a run shows live values) when it is next painted or its lines are asked for, once for
// any number of refreshes in between; a paint or a scroll only draws; double-clicking a Node
// Summary line edits that block. Its lines go into the list the window's owner keeps for Copy to
// Clipboard. The Table options dialog (TTableOptions) chooses the listing.
//
// The window reads the document and the options it is given; it owns neither.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QDialog>

#include "model/appearance.h"
#include "results/table.h"
#include "views/result_options.h"
#include "views/result_output.h"
#include "views/view_drawing.h"

class QRadioButton;

namespace fv {

class MessageSink;

class tTablForm : public QAbstractScrollArea {
    Q_OBJECT
public:
    tTablForm(tScreen &doc, const tResultOptions &options, const tAppearance &scheme,
              MessageSink &sink, QWidget *parent = nullptr);

    static constexpr const char *Hint =
        "Tabular list of current node parameters -- Should use a monospace font (e.g. Courier)";

    // The listing built again from the document into the lines, the caption and the scroll
    // ranges set.
    void Rebuild();
    // What the owner calls when the data change: the listing is out of date and the window is
    // painted again, which builds it (another choice of listing is built at once, for the
    // caption).
    void Refresh();
    // The window became the active child window: the graph's selection is cleared.
    void Activated();
    // The lines of the listing as the data are now (built first when out of date).
    const std::vector<std::string> &Lines();
    // The block list of that listing (left to right on the graph).
    const std::vector<tBlock *> &NodeList();
    // Text height of "A" in the table font, as measured for that listing.
    int LineHeight();
    // A double-click at a viewport point, as the mouse gives it.
    void DoubleClickAt(QPoint at);

    // Opens Edit Node on the block of a double-clicked line; afterwards the owner repaints the
    // Table and the Graph.
    std::function<void(tBlock &)> EditBlock;
    tSaveCommands Save;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void UpdateScrollRanges(int widest);
    // Rebuild when the data changed since the last build.
    void BuildIfStale();

    tScreen &Doc;
    const tResultOptions &Options;
    const tAppearance &Scheme;
    std::vector<std::string> TableLines;
    MessageSink &Sink;
    tTableView View;
    int TextHeight = 13;
    int Widest = 0;
    int LastMouseY = 0;
    bool Stale = false;
    // The grids measured for the scroll ranges and by the paints.
    tTableGridCache ProbeGrids;
    tTableGridCache PaintGrids;
};

// Table options: the group "Contents" with NodeSummary, ResourceSummary and ResourceNode. OK
// writes the choice into the options.
class TTableOptions : public QDialog {
    Q_OBJECT
public:
    explicit TTableOptions(tResultOptions &options, QWidget *parent = nullptr);

    QRadioButton *NodeSummary = nullptr;
    QRadioButton *ResourceSummary = nullptr;
    QRadioButton *ResourceNode = nullptr;

    void accept() override;

private:
    tResultOptions &Options;
};

} // namespace fv
