// The Table window (tTablForm): one of three plain-text listings of the model, built when the data
// change (its owner calls Refresh on every change of the model and every refresh of a run, so a
// run shows live values) and only drawn by a paint or a scroll; double-clicking a Node Summary line
// edits that block. Its lines go into the list the window's owner keeps for Copy to Clipboard. The
// Table options dialog (TTableOptions) chooses the listing.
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
    // Rebuild, and the window painted again: what the owner calls when the data change.
    void Refresh();
    // The window became the active child window: the graph's selection is cleared.
    void Activated();
    // The lines of the last build.
    const std::vector<std::string> &Lines() const { return TableLines; }
    // The block list of the last build (left to right on the graph).
    const std::vector<tBlock *> &NodeList() const { return View.NodeList; }
    // Text height of "A" in the table font, as last measured.
    int LineHeight() const { return TextHeight; }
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

    tScreen &Doc;
    const tResultOptions &Options;
    const tAppearance &Scheme;
    std::vector<std::string> TableLines;
    MessageSink &Sink;
    tTableView View;
    int TextHeight = 13;
    int Widest = 0;
    int LastMouseY = 0;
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
