/*
 * Runs the welcome dialog and the small animated demonstration in it. The constructor builds the
 * widgets and the timer and then calls LoadDemo, which draws the model once into an image and
 * starts the timer. From then on DemoTick alternates between drawing a flash into that image and
 * taking it off, with the segments kept in the run context's Moves between the two ticks. Choices
 * go through Finish, and done stops the timer however the dialog is closed.
 */
#include "app/splash.h"

#include <cmath>
#include <filesystem>

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/about_boxes.h"
#include "app/help_viewer.h"
#include "editor/help_contexts.h"
#include "editor/qt_canvas.h"
#include "engine/blocks.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/model_file.h"

namespace fv {

namespace {

constexpr int DemoWidth = 300;
constexpr int DemoHeight = 180;
constexpr int FlashMilliseconds = 300;

int NearestInt(float v) {
    return static_cast<int>(RoundHalfEven(static_cast<long double>(v)));
}

// DemoTick relies on this test before it casts an element to tBlock; a kind may be added only if
// its elements really are tBlock objects.
bool IsBlockKind(int kind) {
    return kind == kindProcess || kind == kindStart || kind == kindStop || kind == kindSync ||
           kind == kindAssemble;
}

} // namespace

tDemoImage::tDemoImage(QWidget *parent) : QWidget(parent) {
    setObjectName("LiveDemo");
}

void tDemoImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!Picture.isNull())
        p.drawImage(QPoint(0, 0), Picture);
}

TSplashScreen::TSplashScreen(const std::string &demoFile, std::vector<std::string> examples,
                             QWidget *parent, const tPreferences *prefs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , Demo(std::make_unique<tScreen>())
    , Quiet(std::make_unique<tRecordingSink>())
    , Env(std::make_unique<tRunEnvironment>()) {
    setObjectName("TSplashScreen");
    setWindowTitle("Welcome");
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(silver);
    // Run works on the three objects handed to it, so they are created before it. It is also
    // declared after them in the class and is therefore destroyed first.
    Run = std::make_unique<tRunControl>(*Demo, *Quiet, *Env);
    if (prefs) {
        DemoView = prefs->View;
        Scheme = prefs->Scheme;
    }
    // A scroll position taken over from the preferences would shift the model inside the small
    // image.
    DemoView.ScrollX = 0;
    DemoView.ScrollY = 0;
    // The run context gets the address of the member, not a copy, so the zoom that LoadDemo sets
    // later also holds for the flashes.
    Run->Ctx.View = &DemoView;

    Title = new QLabel("Flowvantage<sup><small>TM</small></sup>");
    Title->setObjectName("ProductName");
    Title->setTextFormat(Qt::RichText);
    QFont big = Title->font();
    big.setPointSize(28);
    big.setBold(true);
    Title->setFont(big);
    QPalette navy = Title->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Title->setPalette(navy);
    Version = new QLabel(VersionText);
    Version->setObjectName("Version");
    Notice = new QLabel("Copyright (c) 1994-2026 Halvern Systems. All rights reserved.");
    Notice->setObjectName("Notice");

    Picture = new QLabel;
    Picture->setObjectName("PicturePanel");
    Picture->setPixmap(ProgramPicture({200, 120}));
    Picture->setFixedSize(200, 120);

    DemoFrame = new QWidget;
    DemoFrame->setObjectName("DemoFrame");
    auto *frameLayout = new QVBoxLayout(DemoFrame);
    // These three pixels leave room around the image for the blue frame that paintEvent draws.
    frameLayout->setContentsMargins(3, 3, 3, 3);
    LiveDemo = new tDemoImage;
    LiveDemo->setFixedSize(DemoWidth, DemoHeight);
    frameLayout->addWidget(LiveDemo);
    // The frame stays hidden until LoadDemo has a picture to show; paintEvent takes its visibility
    // as the sign to draw the border.
    DemoFrame->hide();

    OpenFile = new QPushButton("Open Existing Project");
    OpenFile->setObjectName("OpenFile");
    NewProject = new QPushButton("Start New Project");
    NewProject->setObjectName("NewProject");
    Introduction = new QPushButton("Introduction");
    Introduction->setObjectName("Introduction");
    Examples = new QToolButton;
    Examples->setObjectName("Examples");
    Examples->setText("Open an Example");
    Examples->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(Examples);
    for (const std::string &file : examples) {
        QAction *a = menu->addAction(QFileInfo(QString::fromStdString(file)).fileName());
        // The path is captured by value because the examples list is gone after the constructor.
        // Example is set before Finish, so it is ready when the dialog returns.
        connect(a, &QAction::triggered, this, [this, file] {
            Example = file;
            Finish(tChoice::OpenExample);
        });
    }
    Examples->setMenu(menu);
    Examples->setVisible(!examples.empty());
    NewProject->setDefault(true);
    NewProject->setFocus();

    auto *pictures = new QHBoxLayout;
    pictures->addWidget(Picture, 0, Qt::AlignCenter);
    pictures->addWidget(DemoFrame, 0, Qt::AlignCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OpenFile);
    buttons->addWidget(NewProject);
    buttons->addWidget(Introduction);
    buttons->addWidget(Examples);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    auto *heading = new QHBoxLayout;
    heading->addWidget(Title);
    heading->addStretch();
    heading->addWidget(Version, 0, Qt::AlignBottom);
    layout->addLayout(heading);
    layout->addLayout(pictures);
    layout->addWidget(Notice);
    layout->addLayout(buttons);

    connect(OpenFile, &QPushButton::clicked, this, [this] { Finish(tChoice::OpenFile); });
    connect(NewProject, &QPushButton::clicked, this, [this] { Finish(tChoice::NewProject); });
    // Unlike the other buttons, this one leaves the splash open. ShowHelp is assigned after
    // construction and is therefore tested at the click.
    connect(Introduction, &QPushButton::clicked, this, [this] {
        if (ShowHelp)
            ShowHelp(help::Introduction);
    });
    // F1 here is the Introduction too.
    setProperty(tHelpKey::Property, help::Introduction);

    DemoTimer = new QTimer(this);
    DemoTimer->setObjectName("DemoTimer");
    // Single shot, because flashes and pauses differ in length: each tick starts the timer again
    // with the time it needs.
    DemoTimer->setInterval(FlashMilliseconds);
    DemoTimer->setSingleShot(true);
    connect(DemoTimer, &QTimer::timeout, this, [this] { DemoTick(); });

    // This comes last, as it uses the image widget, its frame and the timer made above.
    LoadDemo(demoFile);
}

TSplashScreen::~TSplashScreen() = default;

// Any early return leaves the frame hidden, the timer idle and DemoLoaded false, so the splash
// works without a demonstration.
void TSplashScreen::LoadDemo(const std::string &demoFile) {
    std::error_code ec;
    if (demoFile.empty() || !std::filesystem::is_regular_file(demoFile, ec))
        return;
    const tLoadOutcome outcome = LoadModel(*Demo, demoFile, *Quiet);
    // A failed load may have left some elements behind; clearing them keeps DemoModel() empty, as
    // its callers are told.
    if (!outcome.Ok() || Demo->Count() == 0) {
        Demo->Clear();
        return;
    }
    // The network has to stand before the first tick, since DemoTick picks its connections from
    // the nodes' NextNodes.
    Run->NetworkBuild();
    DemoView.Zoom = 1.0f;
    FitToWindow(*Demo, DemoView, DemoWidth, DemoHeight);
    QImage image(DemoWidth, DemoHeight, QImage::Format_RGB32);
    // A new QImage has undefined contents, so the background is filled before anything is drawn.
    image.fill(ToQColor(ColourOfIndex(Scheme[apScreen].BrushColour)));
    {
        // The block ends the painter before the image is handed to LiveDemo. Drawing failures go
        // to a sink of their own and are not shown to the user.
        QPainter painter(&image);
        tQtCanvas canvas(painter);
        canvas.SetFont(GraphFont(*Demo, DemoView));
        tRecordingSink failures;
        DrawDocument(*Demo, canvas, tDrawContext(DemoView, Scheme, DemoTexts), failures);
        canvas.RestoreAll();
    }
    LiveDemo->Picture = image;
    LiveDemo->update();
    DemoFrame->show();
    DemoLoaded = true;
    Run->Ctx.Animate = true;
    Run->Ctx.Random.Randomize();
    DemoTimer->start(FlashMilliseconds);
}

// The frame: a blue pen 3 wide, 3 pixels outside the image.
void TSplashScreen::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    if (!DemoFrame->isVisible())
        return;
    QPainter p(this);
    p.setPen(QPen(Qt::blue, 3));
    p.setBrush(Qt::NoBrush);
    const QRect image(LiveDemo->mapTo(this, QPoint(0, 0)), LiveDemo->size());
    // The right and bottom edges get 2 instead of 3 because drawRect puts them one pixel beyond
    // the rectangle's right() and bottom(). For an image covering x 21 to 320 the pen is centred
    // on 18 and 323, three pixels outside on both sides.
    p.drawRect(image.adjusted(-3, -3, 2, 2));
}

// One tick draws a flash and comes back after one flash period to take it off, then waits a
// Poisson-timed pause before the next; nothing ever waits inside the tick.
void TSplashScreen::DemoTick() {
    DemoTimer->stop();
    ++DemoTicks;
    if (Flashing) {
        // Moves must still hold the segments of the last tick here; clearing it first would leave
        // the lines in the picture for good.
        DrawFlash(); // the inverting pen takes the lines off again
        Run->Ctx.Moves.Clear();
        Flashing = false;
        // A count of 3 gives (3 + 2) * 100 = 500 ms; a count of 0 still leaves a pause of 200 ms.
        const float pause = (Run->Ctx.Random.PoissonCount(3.0f) + 2.0f) * 100.0f;
        DemoTimer->start(NearestInt(pause));
        return;
    }
    tScreen &doc = *Demo;
    const int n = NearestInt(Run->Ctx.Random.PoissonCount(4.0f));
    // Ends as the index of the last block, so that the draws below do not reach into elements that
    // follow it. It stays 0 when there is no block or when the only one comes first.
    int a = 0;
    for (int i = 0; i < doc.Count(); ++i)
        if (IsBlockKind(doc.At(i)->Kind))
            a = i;
    {
        // These are n attempts, not n flashes: a draw that hits another kind of element or a block
        // without successors is dropped, and the same connection may come up twice.
        for (int i = 0; i < n; ++i) {
            const int b = a > 0 ? Run->Ctx.Random.RandomInt(std::min(a, 65535)) : 0;
            tElement *e = doc.At(b);
            if (!e || !IsBlockKind(e->Kind))
                continue;
            const tNode &node = static_cast<tBlock *>(e)->Node();
            if (node.NextNodes.empty())
                continue;
            const int pick = Run->Ctx.Random.RandomInt(static_cast<int>(node.NextNodes.size()));
            Highlight(node, *node.NextNodes[static_cast<std::size_t>(pick)], Run->Ctx);
        }
    }
    LastFlashCount = Run->Ctx.Moves.Count();
    DrawFlash();
    // Set even when nothing was drawn; the next tick then has no lines to take off and just starts
    // the pause.
    Flashing = true;
    DemoTimer->start(FlashMilliseconds);
}

// Inverting the same pixels twice restores them, so one routine both draws and erases. That holds
// only while pen width and segments are the same in both calls and nothing else draws into Picture
// in between.
void TSplashScreen::DrawFlash() {
    if (Run->Ctx.Moves.Count() == 0)
        return;
    QPainter painter(&LiveDemo->Picture);
    tQtCanvas canvas(painter);
    canvas.SetPenWidth(3);
    canvas.SetPenMode(tPenMode::Inverting);
    for (const tSegment &s : Run->Ctx.Moves)
        canvas.Line(s.X1, s.Y1, s.X2, s.Y2);
    canvas.SetPenMode(tPenMode::Normal);
    canvas.SetPenWidth(1);
    LiveDemo->update();
}

// The choice is stored before accept(), which ends the dialog through done().
void TSplashScreen::Finish(tChoice choice) {
    Chosen = choice;
    accept();
}

// Both accept() and reject() arrive here. Escape comes by way of reject(), so Chosen stays None.
void TSplashScreen::done(int result) {
    DemoTimer->stop();
    Run->Ctx.Animate = false;
    QDialog::done(result);
}

} // namespace fv
