// The boxes that introduce the program and the model: the About box (TAboutBox) with the program's
// name, version and model file format, About Model (TAboutModel) with the facts of the open model
// and its elements per kind, and the company information box (TCompanyInfo) shown from the Help
// menu and at close.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;

namespace fv {

class tScreen;

// The version text: "v" and the major and minor numbers of the build's one version (CMake's).
inline constexpr const char *VersionText = "v" FV_VERSION_SHORT;
inline constexpr const char *CompanyName = "Halvern Systems";

// A model's time stamp (days counted from 1 January of year 1 as day 1, the fraction the time of
// day, as the model file keeps it) as the About Model box shows it: the prefix, the long date,
// "at", the long time, in the default locale (the system's unless the program sets another).
QString StampText(const QString &prefix, double stamp);

// The program's picture: a small graph of a start point, two processes and an end point with their
// connections, drawn to any size (the boxes' icons, the splash screen's static picture).
QPixmap ProgramPicture(QSize size);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *Copyright2 = nullptr;
    QLabel *Comments = nullptr;
    QLabel *FileVersion = nullptr;
};

class TAboutModel : public QDialog {
    Q_OBJECT
public:
    // The dialog keeps the document and fills its labels each time it is shown.
    explicit TAboutModel(const tScreen &doc, QWidget *parent = nullptr);

    void Fill();
    // The per-kind lines painted under Count: "Label: 2", "Process: 5", ...
    QStringList KindLines() const;

    QLabel *ModelName = nullptr;
    QLabel *Created = nullptr;
    QLabel *Saved = nullptr;
    QLabel *Resources = nullptr;
    QLabel *Count = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const tScreen &Doc;
    QWidget *KindArea = nullptr;
};

class TCompanyInfo : public QDialog {
    Q_OBJECT
public:
    explicit TCompanyInfo(QWidget *parent = nullptr);
};

} // namespace fv
