// The splash screen (TSplashScreen, caption "Welcome"): the program's name and version, a static
// picture, and, when the demonstration model "splash.dmo" lies in the program directory, a live
// demo of it: the model drawn small in a blue frame, and DemoTimer flashing the connections a
// transaction might take, at Poisson-timed moments. Three buttons and a list of the shipped
// examples lead on; each closes the splash at once, and so do Escape and Enter, so nobody who
// wants to get to work waits for it.
//
// The demo runs on a model of its own: the user's document is never touched, and nothing of the
// demo (its zoom, its animation) outlives the splash.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "model/drawing.h"
#include "model/settings.h"
#include <QImage>
#include <QTimer>

class QLabel;
class QPushButton;
class QToolButton;

namespace fv {

class tScreen;
class tRunControl;
class tRunEnvironment;
class tRecordingSink;

// The live-demo image: the model drawn once, the flashes drawn over it and taken off again.
class tDemoImage : public QWidget {
public:
    explicit tDemoImage(QWidget *parent = nullptr);
    QImage Picture;
    QSize sizeHint() const override { return Picture.isNull() ? QSize(280, 180) : Picture.size(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TSplashScreen : public QDialog {
    Q_OBJECT
public:
    enum class tChoice { None, OpenFile, NewProject, OpenExample };

    // demoFile: the demonstration model, which need not exist; examples: model files offered in
    // the examples list (the list is hidden when there are none); prefs: the grid and scheme the
    // demonstration is drawn with (the built-in ones when none).
    TSplashScreen(const std::string &demoFile, std::vector<std::string> examples,
                  QWidget *parent = nullptr, const tPreferences *prefs = nullptr);
    ~TSplashScreen() override;

    tChoice Choice() const { return Chosen; }
    const std::string &ChosenExample() const { return Example; }
    bool DemoShown() const { return DemoLoaded; }
    // The demonstration model (empty when none was loaded).
    const tScreen &DemoModel() const { return *Demo; }

    // The Introduction button opens the Introduction topic.
    std::function<void(int)> ShowHelp;

    QLabel *Title = nullptr;
    QLabel *Version = nullptr;
    QLabel *Notice = nullptr;
    QLabel *Picture = nullptr;
    QWidget *DemoFrame = nullptr;
    tDemoImage *LiveDemo = nullptr;
    QPushButton *OpenFile = nullptr;
    QPushButton *NewProject = nullptr;
    QPushButton *Introduction = nullptr;
    QToolButton *Examples = nullptr;
    QTimer *DemoTimer = nullptr;
    // Ticks of the demo timer so far (a tick draws the flash or takes it off again).
    int DemoTicks = 0;
    // The connections flashed at the last tick that drew any (screen coordinates of the image).
    int LastFlashCount = 0;

    // Any end of the splash (a button, Escape, Enter) stops the demo.
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void LoadDemo(const std::string &demoFile);
    void DemoTick();
    void DrawFlash();
    void Finish(tChoice choice);

    std::unique_ptr<tScreen> Demo;
    std::unique_ptr<tRecordingSink> Quiet;
    std::unique_ptr<tRunEnvironment> Env;
    std::unique_ptr<tRunControl> Run;
    // The demonstration's own view (the grid of the preferences, its own zoom), scheme and kept
    // extents.
    tViewState DemoView;
    tAppearance Scheme = BuiltInAppearance();
    tTextCache DemoTexts;
    bool DemoLoaded = false;
    bool Flashing = false;
    tChoice Chosen = tChoice::None;
    std::string Example;
};

} // namespace fv
