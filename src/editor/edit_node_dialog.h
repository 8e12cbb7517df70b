// The Edit Node dialog: the name, size and picture of a box or compound node and, for boxes, the
// parameters kept in the box's run-time record. The dialog refers to the element while it is
// open; OK writes everything back at once and copies the parameters to the box's clones.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "model/document.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace fv {

class tSessionSignals;

class tElement;
class tBlock;

class tGPSSParams : public QDialog {
    Q_OBJECT
public:
    explicit tGPSSParams(tSessionSignals &session, QWidget *parent = nullptr);

    // The node being edited; the next show loads the dialog from it.
    void SetNode(tElement *element) { EditedNode = element; }
    tElement *Node() const { return EditedNode; }

    // Tab pages.
    enum { pageInput = 0, pageProcessing = 1, pageOutput = 2, pageBlockSize = 3, pagePictures = 4 };
    std::uint8_t AllowedPages() const { return PageMask; }

    QLineEdit *NodeName;
    QCheckBox *InChart;
    QTabWidget *TabbedNotebook1;
    // Input.
    QCheckBox *AlwaysAccept;
    QGroupBox *WorkSchedule;
    QRadioButton *NormalProcess, *CanInterrupt, *NoQueue;
    // Processing.
    QGroupBox *GroupBox1;
    QLineEdit *MinTime, *MaxTime;
    QGroupBox *TimeDistribution;
    QRadioButton *Flat, *Normal, *OneShot, *Poisson;
    QLineEdit *FirstFire;
    QCheckBox *FinishWork;
    QPushButton *Resources;
    QLineEdit *Gather;
    // Output.
    QGroupBox *NextBlockChoice;
    QRadioButton *Shortest, *FirstEmpty, *CopyAll, *Random, *SpillOver, *Rotation, *ByName;
    QLineEdit *SpillCount;
    QGroupBox *HowMany;
    QRadioButton *Fixed, *PoissonCount;
    QLineEdit *StartCount;
    QGroupBox *GenerationParameters;
    QLineEdit *Priority, *MinCargo, *MaxCargo;
    // Block Size.
    QSpinBox *SpinHeight, *SpinWidth;
    QPushButton *DefaultSize;
    QCheckBox *SizeAll;
    // Pictures.
    QLineEdit *UIFileName;
    QPushButton *BitMapBrowse;
    QLineEdit *Magnification;

    QPushButton *OKBtn, *CancelBtn, *HelpBtn;

public slots:
    void FormActivate();
    void OKBtnClick();
    void DefaultSizeClick();
    void ResourcesClick();
    void BitMapBrowseClick();
    // Distribution clicks; the next-block choice clicks.
    void RefreshTimeFields();
    void RefreshSpillCount();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void TabbedNotebook1Click(int page);
    void MinTimeChange(const QString &text);
    void MaxTimeChange(const QString &text);
    void FirstFireChange(const QString &text);

private:
    // The constructor builds the notebook one tab at a time.
    QWidget *InputTab();
    QWidget *ProcessingTab();
    QWidget *OutputTab();
    QWidget *BlockSizeTab();
    QWidget *PicturesTab();
    tSessionSignals &Session;
    void Activate();
    // OK steps 1 to 4; converting names the field whose text is being converted.
    void WriteBack(QLineEdit *&converting);
    void EnableBoxControls(bool enabled);
    bool IsKind(tKind kind) const;
    tBlock *Box() const;

    tElement *EditedNode = nullptr;
    std::string SavedMean, SavedVariance, SavedFirstFire;
    std::uint8_t PageMask = 63;
    int LastValidPage = 0;
};

} // namespace fv
