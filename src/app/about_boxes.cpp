/*
 * Builds three small dialogs from shared helpers for named labels, the OK row and a picture drawn
 * in code. Two of them are fixed once constructed; the model's box holds a reference to the open
 * document, so that document must outlive it, and reads it again at each show and each paint. Its
 * counts per kind are not labels but text painted straight onto the dialog, over room that an
 * empty widget keeps free in the layout.
 */
#include "app/about_boxes.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/document.h"
#include "model/model_file.h"

namespace fv {

namespace {

constexpr const char *NoticeLine = "Copyright (c) 1994-2026 Halvern Systems. All rights reserved.";
constexpr const char *NoticeLine2 = "This program is protected by copyright law.";
constexpr const char *AboutComment =
    "A discrete-event simulator of work flows: draw the flow as blocks and connections, run it "
    "on a fixed clock tick, and read the times, queues and resource use it produces.";

// The kinds About Model counts, in kind order (the old Image, Split and Line are left out).
constexpr tKind CountedKinds[] = {kindLabel, kindProcess,   kindSync,     kindStart,
                                  kindStop,  kindConnector, kindAssemble, kindCompound};

// The label has no parent yet; the layout it is added to hands it to the dialog, which then
// deletes it.
QLabel *NamedLabel(const char *name, const QString &text = {}) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

QDialogButtonBox *OkRow(QDialog *dialog) {
    auto *row = new QDialogButtonBox(QDialogButtonBox::Ok);
    row->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    QObject::connect(row, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    return row;
}

QLabel *PictureLabel(QSize size) {
    auto *l = new QLabel;
    l->setPixmap(ProgramPicture(size));
    l->setFixedSize(size);
    return l;
}

} // namespace

// The range test keeps the day within what the date arithmetic below is meant for: 3.7e6 days end
// a little after year 10,000. NaN and infinity are caught first, as they would have no defined
// integer value.
QString StampText(const QString &prefix, double stamp) {
    if (!std::isfinite(stamp) || stamp < 1.0 || stamp > 3.7e6)
        return prefix + " (not recorded)";
    // Day 1 of the file's stamp is 1 January of year 1 (proleptic Gregorian), Julian day
    // 1721426; the fraction is the time of day.
    const double day = std::floor(stamp);
    // A fraction of 0.5 gives 43200 seconds, noon. A fraction of 0.999999 rounds to 86400, which
    // QTime would wrap to midnight at the start of the same day, so it is held at 86399, 23:59:59.
    const auto seconds = std::min<qint64>(86399, std::llround((stamp - day) * 86400.0));
    const QDate date = QDate::fromJulianDay(static_cast<qint64>(day) + 1721425);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    const QLocale locale;
    return prefix + " " + locale.toString(date, QLocale::LongFormat) + " at " +
           locale.toString(time, QLocale::LongFormat);
}

// Everything is drawn in units of a 100 by 60 field and scaled to the size asked for, pen width
// included. At 64 by 38 the factors are 0.64 and about 0.63, so the shape is almost undistorted; a
// size of other proportions stretches it.
QPixmap ProgramPicture(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 100.0, size.height() / 60.0);
    const QColor navy(0, 0, 128);
    p.setPen(QPen(navy, 1.6));
    const QRectF start(4, 24, 16, 12), a(32, 8, 20, 12), b(32, 40, 20, 12), stop(80, 24, 16, 12);
    // The head is a triangle with its tip at the end point and two corners 5 units back, 0.4
    // radians to either side of the line. For a line from (0,0) to (10,0) the corners are near
    // (5.4, 1.9) and (5.4, -1.9).
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        const QPointF w1 = to - QPointF(5 * std::cos(angle - 0.4), 5 * std::sin(angle - 0.4));
        const QPointF w2 = to - QPointF(5 * std::cos(angle + 0.4), 5 * std::sin(angle + 0.4));
        p.setBrush(navy);
        p.drawPolygon(QPolygonF({to, w1, w2}));
    };
    // The ends lie on the edges of the shapes: 20 is the right edge of start (4 + 16), 32 the left
    // edge of a and b, 14 and 46 their middle heights. Move a shape and these numbers must follow.
    // The arrows leave the brush navy, so each shape sets its own.
    arrow({20, 30}, {32, 14});
    arrow({20, 30}, {32, 46});
    arrow({52, 14}, {80, 28});
    arrow({52, 46}, {80, 32});
    p.setBrush(QColor(0, 160, 0));
    p.drawEllipse(start);
    p.setBrush(QColor(255, 255, 160));
    p.drawRoundedRect(a, 2, 2);
    p.drawRoundedRect(b, 2, 2);
    p.setBrush(QColor(200, 0, 0));
    p.drawRect(stop);
    return pixmap;
}

// ---- About

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName("TAboutBox");
    setWindowTitle("About");
    ProductName = NamedLabel("ProductName", "Flowvantage");
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    ProductName->setFont(big);
    Version = NamedLabel("Version", VersionText);
    Copyright = NamedLabel("Copyright", NoticeLine);
    Copyright2 = NamedLabel("Copyright2", NoticeLine2);
    Comments = NamedLabel("Comments", AboutComment);
    Comments->setWordWrap(true);
    FileVersion = NamedLabel("FileVersion", QString::number(ModelFileVersion));

    auto *top = new QHBoxLayout;
    top->addWidget(PictureLabel({64, 38}));
    auto *names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Version);
    top->addLayout(names, 1);
    top->addWidget(PictureLabel({32, 19}), 0, Qt::AlignTop);
    auto *format = new QHBoxLayout;
    format->addWidget(new QLabel("Model file format version:"));
    format->addWidget(FileVersion);
    format->addStretch();

    // Built with the dialog as parent, this layout gives the dialog ownership of the widgets in it
    // and in the nested layouts.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Copyright);
    layout->addWidget(Copyright2);
    layout->addSpacing(6);
    layout->addWidget(Comments);
    layout->addLayout(format);
    layout->addWidget(OkRow(this));
    setMinimumWidth(420);
}

// ---- About Model

TAboutModel::TAboutModel(const tScreen &doc, QWidget *parent) : QDialog(parent), Doc(doc) {
    setObjectName("TAboutModel");
    setWindowTitle("About");
    ModelName = NamedLabel("ModelName");
    ModelName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Created = NamedLabel("Created");
    Saved = NamedLabel("Saved");
    Resources = NamedLabel("Resources");
    Count = NamedLabel("Count");
    // Stays empty: it only reserves height for the lines that paintEvent draws, eight kinds and
    // one line to spare. Without it the OK button would lie over them.
    KindArea = new QWidget;
    KindArea->setObjectName("KindArea");
    const int line = fontMetrics().height();
    KindArea->setFixedHeight(line * (static_cast<int>(std::size(CountedKinds)) + 1));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ModelName);
    layout->addWidget(Created);
    layout->addWidget(Saved);
    layout->addWidget(Resources);
    layout->addWidget(Count);
    layout->addWidget(KindArea);
    layout->addWidget(OkRow(this));
    setMinimumWidth(380);
    Fill();
}

// The closing update() is for the kind lines, which are painted and so do not follow a setText.
void TAboutModel::Fill() {
    ModelName->setText(QString::fromStdString(Doc.FileName));
    Created->setText(StampText("Created on", Doc.Created));
    Saved->setText(StampText("Last saved on", Doc.Saved));
    Count->setText(QStringLiteral("Elements in model: %1").arg(Doc.Count()));
    Resources->setText(QStringLiteral("Resources: %1").arg(Doc.Pool.Count()));
    update();
}

QStringList TAboutModel::KindLines() const {
    QStringList lines;
    for (tKind kind : CountedKinds)
        lines << QStringLiteral("%1: %2").arg(KindName(kind)).arg(Doc.CountKind(kind));
    return lines;
}

// Refills before each showing, so a box kept between uses does not show the facts of an earlier
// state.
void TAboutModel::showEvent(QShowEvent *event) {
    Fill();
    QDialog::showEvent(event);
}

void TAboutModel::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setBrush(Qt::NoBrush);
    const QFontMetrics m(font());
    const int x = m.horizontalAdvance("abc") + Count->geometry().left();
    // bottom() is the last pixel row inside the label, so one more is the first row below it.
    // drawText takes the baseline, hence the ascent added to y.
    int y = Count->geometry().bottom() + 1;
    for (const QString &line : KindLines()) {
        p.drawText(x, y + m.ascent(), line);
        y += m.height();
    }
}

// ---- Company information

TCompanyInfo::TCompanyInfo(QWidget *parent) : QDialog(parent) {
    setObjectName("TCompanyInfo");
    setWindowTitle("About");
    auto *panel = new QWidget;
    panel->setObjectName("CompanyPanel");
    // Without this a plain child widget would not paint its palette's white background.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto *name = NamedLabel("CompanyName", CompanyName);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    name->setFont(big);
    auto *text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(NamedLabel("Tagline", "Simulation for people who run work flows"));
    text->addWidget(NamedLabel("Address", "12 Mill Lane\nHalvern HV3 7QP\nUnited Kingdom"));
    text->addWidget(NamedLabel("Contact", "support@halvern-systems.example\n"
                                          "https://halvern-systems.example"));
    auto *row = new QHBoxLayout(panel);
    row->addWidget(PictureLabel({64, 38}), 0, Qt::AlignTop);
    row->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OkRow(this));
}

} // namespace fv
