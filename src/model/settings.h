// Where the program keeps its files and the settings file that carries the
// user's preferences between runs. The program directory holds the
// demonstration model and the help file; the work directory (the scratch
// directory given on the command line, else the program directory) holds the
// settings, the block templates, the crash marker and the diagnosis copies.
// Every directory ends in "/".
//
// The settings file is 129 bytes: the model file header, six window placements,
// the window order (most recently activated first), the Graph window's zoom, 10
// reserved bytes kept as read, the grid, the appearance scheme and three
// drawing options. Reading it sets a session's preferences (the view state, the
// appearance scheme and the rest of the record); writing it takes them from there.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/appearance.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/model_file.h"

namespace fv {

struct tDirectories {
    std::string Program; // directory of the program file, or the current directory
    std::string Scratch; // the command-line argument, or empty
    const std::string &Work() const { return Scratch.empty() ? Program : Scratch; }
};

// argv as given to main (argv[0] is the program's name and is not an argument);
// programPath is the program's own file path. With exactly one argument it
// becomes the scratch directory; when that is not an existing directory
// "Scratch directory cannot be found" (caption "Error") is shown and false
// returned: the program must end. Any other number of arguments leaves the
// scratch directory empty.
bool FindDirectories(tDirectories &dirs, int argc, const char *const *argv,
                     const std::string &programPath, MessageSink &sink);

// A directory with "/" appended when it does not end in one (empty stays
// empty).
std::string WithSeparator(const std::string &directory);

// The user's own directory for what the program keeps between runs outside any work directory
// given (the command-line runner's diagnosis copies, the settings of an installed program):
// $XDG_STATE_HOME/flowvantage/ when that variable holds an absolute path, else
// $HOME/.local/state/flowvantage/. It is created (with its parents, for the user alone) when
// missing. Empty, with the reason in `problem`, when there is no such place or it cannot be made.
std::string UserStateDirectory(std::string &problem);

// Where the program finds the help file, the demonstration model and the examples, given the
// directory of its own file (ending in "/"): that directory itself when it holds "HELP.HLP" (the
// build tree, or everything copied into one folder); else "../share/flowvantage/" beside it when
// that is a directory (an installed program, wherever its prefix lies); else the program's own
// directory again, unless that is a "bin" directory: an installed program without its data, which
// is told in `problem` (the result is then empty).
struct tProgramData {
    std::string Directory;  // ends in "/"
    bool Installed = false; // the data lies in share/flowvantage/ beside bin/
};
tProgramData FindProgramData(const std::string &programDir, std::string &problem);

// File names: the directory followed by the file's name.
std::string SettingsFileName(const tDirectories &dirs);          // work: "Flowvant.INI"
std::string DiagnosisModelFileName(const tDirectories &dirs);    // work: "fvg.qmz"
std::string DiagnosisSettingsFileName(const tDirectories &dirs); // work: "ini.qmz"
std::string CrashMarkerFileName(const tDirectories &dirs);       // work: "crash.qmz"
std::string ProbeFileName(const tDirectories &dirs);             // work: "probe.qmz"
// work: "start.dft", "proc.dft", "sync.dft", "asmb.dft", "stop.dft",
// "split.dft" for the kinds Start, Process, Sync, Assemble, Stop and Split;
// empty for any other kind.
std::string TemplateFileName(const tDirectories &dirs, tKind kind);
std::string DemoModelFileName(const tDirectories &dirs); // program: "splash.dmo"
std::string HelpFileName(const tDirectories &dirs);      // program: "HELP.HLP"

// Window kinds, in the order of the placements in the settings file.
enum tWindowKind : std::uint8_t {
    wkGraph = 0,
    wkTable = 1,
    wkTimeLine = 2,
    wkSummary = 3,
    wkResourceUse = 4,
    wkCharts = 5
};
inline constexpr int WindowKinds = 6;
inline constexpr std::array<tWindowKind, WindowKinds> AllWindowKinds{
    wkGraph, wkTable, wkTimeLine, wkSummary, wkResourceUse, wkCharts};

// 9 bytes in the file: state, top, left, height, width, in pixels of the main
// window's client area.
struct tWindowPlacement {
    std::uint8_t State = 0; // 0 normal, 1 minimized, 2 maximized
    std::int16_t Top = 0;
    std::int16_t Left = 0;
    std::int16_t Height = 0;
    std::int16_t Width = 0;
    bool operator==(const tWindowPlacement &) const = default;
};

inline constexpr std::size_t SettingsFileSize = 129;

struct tSettings {
    tFileHeader Header;
    std::array<tWindowPlacement, WindowKinds> Placements{};
    std::array<std::uint8_t, WindowKinds> WindowOrder{0, 1, 2, 3, 4, 5};
    float Zoom = 1.0f;
    std::array<std::uint8_t, 10> Reserved{};
    bool GridSnap = true;
    std::uint8_t GridSize = 32;
    tAppearance Scheme{};
    bool Overlay = false;
    bool Frames = false;
    bool Shadows = false;
    bool operator==(const tSettings &) const = default;
};

// Zoom 1.0, grid snap on, grid size 32, window order 0 to 5, overlay, frames
// and shadows off, the built-in appearance, zero placements and reserved bytes.
tSettings BuiltInSettings();

// What a session keeps of the settings file while it runs: the record's
// placements, window order and reserved bytes, and the view state and appearance
// scheme that the record also carries.
struct tPreferences {
    tSettings Program; // the zoom, grid, options and scheme in it are not used
    tViewState View;
    tAppearance Scheme = BuiltInAppearance();
    // The settings file of another version that was reported and reset already (ReadSettings).
    std::string ResetFile;
};

// The settings in force: the program part with zoom, grid, options and scheme
// from the view state and the scheme.
tSettings CurrentSettings(const tPreferences &prefs);
// Puts settings into force: the program part, the view state (zoom, grid,
// options) and the scheme.
void ApplySettings(tPreferences &prefs, const tSettings &settings);

// The 129 bytes of a settings record (the header written is the current one).
std::vector<std::uint8_t> EncodeSettings(const tSettings &settings);

// The diagnosis copies of a run, "fvg.qmz" (the document as it is, keeping its file name and
// dates) and "ini.qmz" (the settings) in the work directory, written both or neither; a link
// planted at either name is refused, never followed. The failure names the file and the reason.
tWriteFailure WriteDiagnosisCopies(const std::string &workDir, tScreen &doc,
                                   const tPreferences &prefs);
// Reads a settings record; raises tReadError when the data are shorter than 129
// bytes or hold a non-finite zoom. Values the program cannot work with are
// replaced by their built-in ones: a zoom of 0 or less, a grid size of 0, a
// window order that is not a permutation of 0 to 5.
tSettings DecodeSettings(std::span<const std::uint8_t> bytes);

// Reads the settings file of the work directory. No file (or a link at its name,
// which is not followed): false. A header other than the current one (a file too
// short for a header included): ClearDefaults, "Resetting preferences and
// defaults" (caption "Version Control", warning icon), false; the same file read
// again with the same preferences gives false without a second message. A file
// too short or unreadable after a current header: false without a message. In
// every false case the settings in force are kept. Otherwise the settings are
// put into force and the result is true.
bool ReadSettings(const tDirectories &dirs, tPreferences &prefs, MessageSink &sink);

// Writes the settings in force (129 bytes) to the file (the settings file or the
// diagnosis copy: a fixed name, so a link there is refused), replacing it only
// once completely written. Returns false when it could not be written, with the
// reason when one is asked for.
bool WriteSettings(const tPreferences &prefs, const std::string &fileName,
                   std::string *reason = nullptr);

// The GUI records a window's placement on close: the state first, then, with
// the window set to the normal state, its top, left, height and width. On
// restore it sets left, top, width and height and then the state. Windows
// outside 0..5 are ignored (an empty placement is returned).
void SaveWindowPlacement(tPreferences &prefs, int window, const tWindowPlacement &placement);
tWindowPlacement RestoreWindowPlacement(const tPreferences &prefs, int window);

// Moves the window number to the front of the window order, the others keeping
// their order. Returns whether the order changed (false when it was first
// already or is not a window number); the main window then updates its
// commands.
bool WindowActivated(tPreferences &prefs, int window);

} // namespace fv
