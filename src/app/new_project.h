// The New Project dialog: the time frame of a model (clock unit, length of one time block, time
// blocks per cycle), with eight example settings that also set the clock tick, the refresh interval
// and the cycles to run. It edits the document of Gui; OK writes the time frame, and it closes only
// through OK.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace fv {

// TextToInt for a 16-bit field: text outside -32768..32767 does not convert either.
std::int16_t TextToShort(std::string_view text);

struct tTimeFrameExample {
    const char *Name;
    std::uint8_t Unit;
    std::int16_t BlockLength;
    std::int16_t Blocks;
    long double Tick;
    std::int16_t Refresh;
    std::int16_t Cycles;
};
// "9-5 Office", "9-9 Retail", "24 Hour Convenience", "Weekly News Magazine", "Long Haul Trucking",
// "Missile Launch", "Computer Network", "Archaeological Dig".
extern const std::array<tTimeFrameExample, 8> TimeFrameExamples;

class TNewProject : public QDialog {
    Q_OBJECT
public:
    explicit TNewProject(QWidget *parent = nullptr);

    // Activation: the controls from the document.
    void Fill();
    // An item of the Examples menu.
    void ChooseExample(int index);
    // The unit of the checked button, or -1 when none is checked.
    int ChosenUnit() const;
    // OK: false, with the conversion message shown and the dialog left open, when a text does not
    // convert.
    bool Confirm();
    // Whether OK has stored the time frame (Redefine Timeline proceeds only then).
    bool Confirmed() const { return ConfirmedFrame; }

    // The dialog closes only through OK.
    void reject() override;

    std::array<QRadioButton *, 5> Units{};
    QLineEdit *Granularity = nullptr;
    QLineEdit *Cycle = nullptr;
    QLabel *TimeBlock = nullptr;
    QLabel *Comment = nullptr;
    QLabel *NextUp = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *HelpBtn = nullptr;
    QMenuBar *Bar = nullptr;
    QMenu *Examples = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void UnitClicked(int unit);
    void UpdateDescription();

    bool ConfirmedFrame = false;
};

} // namespace fv
