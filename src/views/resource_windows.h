// The two views of the resource pool: the Resource Use window (TResourceDisplay), per resource
// the percent in use in every time block, drawn by the window or, while Presentation Graphics is
// on and the pool is not empty, as a chart covering the window; and the Resource Use list
// (TResourceUse) of one block with its Copy > To Clipboard. Also the list dialog of the Parts on
// Hand of an assembly point (TPartsOnHand), built the same way.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>

#include "model/appearance.h"
#include "results/text_export.h"
#include "views/charted_window.h"
#include "views/result_options.h"
#include "views/result_output.h"
#include "views/view_drawing.h"

class QListWidget;
class QMenuBar;

namespace fv {

class MessageSink;

class TResourceDisplay : public tChartedWindow {
    Q_OBJECT
public:
    TResourceDisplay(const tScreen &doc, const tResultOptions &options, const tAppearance &scheme,
                     MessageSink &sink, QWidget *parent = nullptr);

    static constexpr const char *Hint = "Output only - percent of total resources used";

    // As the Summary's: the drawing repainted, or the chart filled once the events flow.
    void Refresh();
    void DrawOn(Canvas &canvas, int scrollX, int scrollY, bool picture);
    // The picture for the clipboard; false (nothing copied) when the pool is empty. Scrolls the
    // window to its top left corner, as the copy leaves it.
    bool Picture(tPictureSpec &picture);
    // Whether the chart stands in for the drawing now.
    bool ChartShown() const;

    const tResourceUseDrawing &Drawing() const { return Own; }

protected:
    bool ChartWanted() const override;
    tChartData ChartNow() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    const tScreen &Doc;
    const tResultOptions &Options;
    const tAppearance &Scheme;
    tResourceUseDrawing Own;
};

// A modal list of lines with a menu "Copy" > "To Clipboard" that puts them on the clipboard as
// text; a click selects nothing.
class tListDialog : public QDialog {
    Q_OBJECT
public:
    tListDialog(const tListing &listing, MessageSink &sink, QWidget *parent = nullptr);

    QMenuBar *Menu = nullptr;
    QAction *ToClipboard = nullptr;
    QListWidget *List = nullptr;
    tSaveCommands Save;

    const std::vector<std::string> &Lines() const { return Listing.Lines; }
    // 1 + the sum of (line length + 2).
    std::size_t TextSize() const;
    void CopyClick();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    tListing Listing;
};

// The Resource Use list of a block (caption "Resource Use").
class TResourceUse : public tListDialog {
    Q_OBJECT
public:
    TResourceUse(const tScreen &doc, const tBlock &block, MessageSink &sink,
                 QWidget *parent = nullptr);
};

// The Parts on Hand of an assembly point (caption "Parts on Hand").
class TPartsOnHand : public tListDialog {
    Q_OBJECT
public:
    TPartsOnHand(const tAssemblePoint &point, MessageSink &sink, QWidget *parent = nullptr);
};

} // namespace fv
