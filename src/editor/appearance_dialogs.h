// The appearance dialogs: Colors (the fifteen-item scheme and the three drawing options, kept in
// the settings file) with its grid of the sixteen colours, and Grid Use (grid snap and spacing).
// Both change the session's preferences (its appearance scheme and view state), never the model.
#pragma once

#include <QDialog>
#include <QWidget>

#include "model/appearance.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace fv {

class tSessionSignals;

// The sixteen colours, four by four. A left click chooses the foreground (pen) colour, a right
// click the background (brush) colour, each where its choice is enabled; the cells show "FG",
// "BG" or "FB".
class tColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit tColorGrid(QWidget *parent = nullptr);

    int ForegroundIndex() const { return Foreground; }
    int BackgroundIndex() const { return Background; }
    void SetForegroundIndex(int index);
    void SetBackgroundIndex(int index);
    bool ForegroundEnabled() const { return FgEnabled; }
    void SetForegroundEnabled(bool enabled);
    void SetBackgroundEnabled(bool enabled);
    // The cell of a colour index, in widget coordinates.
    QRect CellRect(int index) const;
    QSize sizeHint() const override;

signals:
    // A mouse button was released over the grid.
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int IndexAt(QPoint p) const;

    int Foreground = 0;
    int Background = 15;
    bool FgEnabled = true;
    bool BgEnabled = true;
};

class TColorDlg : public QDialog {
    Q_OBJECT
public:
    explicit TColorDlg(tSessionSignals &session, QWidget *parent = nullptr);

    // The 14 names of the list, item 0 to 13.
    static const char *ItemName(int item);
    const tAppearance &WorkingScheme() const { return Working; }

    QListWidget *NodeType;
    tColorGrid *NodeColors;
    QSpinBox *Width;
    QCheckBox *OverlayBitmap, *UseBevel, *UseShadow;
    QPushButton *OKBtn, *CancelBtn;

public slots:
    void FormActivate();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void NodeTypeClick(int item);
    void StoreControls();

private:
    tSessionSignals &Session;
    void LoadItem(int item);

    tAppearance Working{};
    bool Loading = false;
};

class TGridDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGridDialog(tSessionSignals &session, QWidget *parent = nullptr);

    QCheckBox *SnapToGrid;
    QSpinBox *GridSize;
    QPushButton *OKBtn, *CancelBtn;

public slots:
    void FormActivate();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    tSessionSignals &Session;
};

} // namespace fv
