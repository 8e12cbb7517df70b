// The Connection dialog: a connector's routing weight, its part count for an assembly and its
// load/unload percentage. It refers to the connector while it is open; OK stores the three
// numbers and rebuilds the network, which refuses a block in two load/unload connections.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fv {

class tSessionSignals;

class tConnector;

class TConnectionWeight : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionWeight(tSessionSignals &session, QWidget *parent = nullptr);

    // The connection being edited; the next show loads the dialog from it.
    void SetConnector(tConnector *connector) { Edited = connector; }
    tConnector *Connector() const { return Edited; }

    QLineEdit *MaskWeight;
    QLabel *ExplainWeight;
    QLabel *RandomWarning;
    QLineEdit *MaskCount;
    QLabel *Label1;
    QCheckBox *Master;
    QCheckBox *BusStop;
    QLineEdit *Unload;
    QLabel *Label2;
    QPushButton *OKBtn, *CancelBtn, *BitBtn1;

public slots:
    void FormActivate();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void MasterClick(bool checked);
    void BusStopClick(bool checked);
    void MaskWeightChange();

private:
    tSessionSignals &Session;
    void Enabling();

    tConnector *Edited = nullptr;
};

} // namespace fv
