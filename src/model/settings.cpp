/*
 * Finds the directories and files the program works with, and turns the preferences into a binary
 * record and back. FindDirectories fills the directory record from which the file name functions
 * build their paths, so it has to run before them. On reading, the bytes pass a header check and
 * DecodeSettings before ApplySettings spreads them over the program settings, the view and the
 * scheme. On writing, CurrentSettings gathers the same parts and EncodeSettings lays them out. The
 * record carries no field tags, so encoder and decoder must agree on the order and width of every
 * field.
 */
#include "model/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "model/defaults.h"
#include "model/file_io.h"
#include "model/geometry.h"

namespace fv {

namespace {

#if defined(_WIN32)
constexpr char Separator = '\\';
// Either character ends a directory in a given path; only the backslash is ever appended.
constexpr const char *Separators = "\\/";
#else
constexpr char Separator = '/';
constexpr const char *Separators = "/";
#endif

std::string InWork(const tDirectories &dirs, const char *name) {
    return dirs.Work() + name;
}

// The array has exactly WindowKinds entries, so if none is out of range and none repeats, each
// window occurs once. The range test must come first: it keeps the index into seen within bounds.
bool IsPermutation(const std::array<std::uint8_t, WindowKinds> &order) {
    std::array<bool, WindowKinds> seen{};
    for (std::uint8_t w : order) {
        if (w >= WindowKinds || seen[w])
            return false;
        seen[w] = true;
    }
    return true;
}

} // namespace

// An empty directory stays empty, because a lone separator would turn a relative name into one at
// the root. "/tmp" becomes "/tmp/", and "/tmp/" is returned as it is.
std::string WithSeparator(const std::string &directory) {
    if (directory.empty() ||
        std::string_view(Separators).find(directory.back()) != std::string::npos)
        return directory;
    return directory + Separator;
}

// Returns the directory with a trailing separator, creating it when needed, or an empty string
// with problem set. With HOME as "/home/u" and no XDG_STATE_HOME the result is
// "/home/u/.local/state/flowvantage/".
std::string UserStateDirectory(std::string &problem) {
    std::filesystem::path dir;
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    // Only an absolute path counts: an unset, empty or relative XDG_STATE_HOME falls through to
    // HOME, which is held to the same test.
    if (state && state[0] == '/')
        dir = std::filesystem::path(state) / "flowvantage";
    else if (home && home[0] == '/')
        dir = std::filesystem::path(home) / ".local" / "state" / "flowvantage";
    else {
        problem = "neither XDG_STATE_HOME nor HOME names a directory";
        return {};
    }
    std::error_code ec;
    // Only a directory created here is narrowed to owner access; one that exists already keeps its
    // permissions.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec)
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec || !std::filesystem::is_directory(dir)) {
            problem = dir.string() + ": " + (ec ? ec.message() : "not a directory");
            return {};
        }
    }
    return WithSeparator(dir.string());
}

// Tries the program's own directory first, recognised by the help file in it, then the share
// directory beside it: "/usr/bin" leads to "/usr/share/flowvantage/". The flag in the result is
// true only for the share directory. On failure the result is empty and problem says why.
tProgramData FindProgramData(const std::string &programDir, std::string &problem) {
    std::error_code ec;
    const std::filesystem::path program(programDir.empty() ? std::string(".") : programDir);
    if (std::filesystem::exists(program / "HELP.HLP", ec))
        return {WithSeparator(programDir), false};
    const std::filesystem::path share =
        (program / ".." / "share" / "flowvantage").lexically_normal();
    if (std::filesystem::is_directory(share, ec)) {
        // Reading files by name needs search permission on the directory as well as read
        // permission.
        if (::access(share.c_str(), R_OK | X_OK) != 0) {
            problem = share.string() + ": the program's data cannot be read (" +
                      std::strerror(errno) + ")";
            return {};
        }
        return {WithSeparator(share.string()), true};
    }
    // With a trailing separator the last path component is empty, so "/usr/bin/" is recognised
    // through its parent path and "/usr/bin" by its own last name. For a program in such a
    // directory missing data is an error; elsewhere the program's directory is taken.
    if (program.lexically_normal().parent_path().filename() == "bin" ||
        program.lexically_normal().filename() == "bin") {
        problem = share.string() + ": the program's data cannot be found";
        return {};
    }
    return {WithSeparator(programDir), false};
}

// Program is the path up to and including its last separator: "/opt/fv/run" gives "/opt/fv/". A
// bare name gives the current directory, or an empty string if that cannot be found. False means
// the scratch argument was refused and the message already shown.
bool FindDirectories(tDirectories &dirs, int argc, const char *const *argv,
                     const std::string &programPath, MessageSink &sink) {
    std::size_t cut = programPath.find_last_of(Separators);
    dirs.Program = cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
    if (dirs.Program.empty()) {
        std::error_code ec;
        auto current = std::filesystem::current_path(ec);
        dirs.Program = ec ? std::string() : WithSeparator(current.string());
    }
    dirs.Scratch.clear();
    // Only a single argument names a scratch directory; with none or several, Scratch stays empty
    // and the call still succeeds.
    if (argc == 2 && argv && argv[1]) {
        const std::string argument = argv[1];
        std::error_code ec;
        if (argument.empty() || !std::filesystem::is_directory(argument, ec)) {
            sink.Show("Scratch directory cannot be found", "Error", tIcon::Error);
            return false;
        }
        dirs.Scratch = WithSeparator(argument);
    }
    return true;
}

std::string SettingsFileName(const tDirectories &dirs) {
    return InWork(dirs, "Flowvant.INI");
}
std::string DiagnosisModelFileName(const tDirectories &dirs) {
    return InWork(dirs, "fvg.qmz");
}
std::string DiagnosisSettingsFileName(const tDirectories &dirs) {
    return InWork(dirs, "ini.qmz");
}
std::string CrashMarkerFileName(const tDirectories &dirs) {
    return InWork(dirs, "crash.qmz");
}
std::string ProbeFileName(const tDirectories &dirs) {
    return InWork(dirs, "probe.qmz");
}

// Kinds without a template give an empty string, which callers must not take for a file name.
std::string TemplateFileName(const tDirectories &dirs, tKind kind) {
    switch (kind) {
    case kindStart:
        return InWork(dirs, "start.dft");
    case kindProcess:
        return InWork(dirs, "proc.dft");
    case kindSplit:
        return InWork(dirs, "split.dft");
    case kindSync:
        return InWork(dirs, "sync.dft");
    case kindAssemble:
        return InWork(dirs, "asmb.dft");
    case kindStop:
        return InWork(dirs, "stop.dft");
    default:
        return std::string();
    }
}

std::string DemoModelFileName(const tDirectories &dirs) {
    return dirs.Program + "splash.dmo";
}
std::string HelpFileName(const tDirectories &dirs) {
    return dirs.Program + "HELP.HLP";
}

tSettings BuiltInSettings() {
    tSettings s;
    s.Scheme = BuiltInAppearance();
    return s;
}

// Starting from the program settings carries the placements, window order and reserved bytes
// through unchanged. The view and scheme fields are then overwritten, since the live values are
// kept in prefs.View and prefs.Scheme.
tSettings CurrentSettings(const tPreferences &prefs) {
    const tViewState &View = prefs.View;
    tSettings s = prefs.Program;
    s.Header = tFileHeader{};
    s.Zoom = View.Zoom;
    s.GridSnap = View.GridSnap;
    s.GridSize = View.GridSize;
    s.Overlay = View.Overlay;
    s.Frames = View.Frames;
    s.Shadows = View.Shadows;
    s.Scheme = prefs.Scheme;
    return s;
}

// The reverse of CurrentSettings: a view field added to one must be added to the other, or it is
// lost between saving and loading.
void ApplySettings(tPreferences &prefs, const tSettings &settings) {
    tViewState &View = prefs.View;
    prefs.Program = settings;
    View.Zoom = settings.Zoom;
    View.GridSnap = settings.GridSnap;
    View.GridSize = settings.GridSize;
    View.Overlay = settings.Overlay;
    View.Frames = settings.Frames;
    View.Shadows = settings.Shadows;
    prefs.Scheme = settings.Scheme;
}

std::vector<std::uint8_t> EncodeSettings(const tSettings &s) {
    tBinaryWriter w;
    // The header is written afresh; the one in s is not used.
    StoreHeader(w);
    for (const tWindowPlacement &p : s.Placements) {
        w.U8(p.State);
        w.I16(p.Top);
        w.I16(p.Left);
        w.I16(p.Height);
        w.I16(p.Width);
    }
    w.Bytes(s.WindowOrder);
    w.Single(s.Zoom);
    w.Bytes(s.Reserved);
    w.Bool(s.GridSnap);
    w.U8(s.GridSize);
    for (const tAppearanceItem &item : s.Scheme) {
        w.U8(item.PenColour);
        w.U8(item.BrushColour);
        w.U8(item.PenWidth);
    }
    w.Bool(s.Overlay);
    w.Bool(s.Frames);
    w.Bool(s.Shadows);
    return w.Data();
}

// The model image is built before any file is written, so a failure there leaves earlier copies
// untouched. The file names must stay equal to those of DiagnosisModelFileName and
// DiagnosisSettingsFileName.
tWriteFailure WriteDiagnosisCopies(const std::string &workDir, tScreen &doc,
                                   const tPreferences &prefs) {
    const std::string dir = WithSeparator(workDir);
    tWriteFailure failure;
    std::vector<std::uint8_t> image;
    try {
        image = ModelImage(doc);
    } catch (const tWriteError &e) {
        failure.Result = tWriteResult::WriteFailed;
        failure.File = dir + "fvg.qmz";
        failure.Reason = e.what();
        return failure;
    }
    const std::vector<std::uint8_t> settings = EncodeSettings(CurrentSettings(prefs));
    const tFileToWrite copies[] = {{dir + "fvg.qmz", image, tLinks::Refuse},
                                   {dir + "ini.qmz", settings, tLinks::Refuse}};
    return WriteFilesReplacing(copies);
}

// Raises tReadError for a short record and returns nothing partial. Unusable values are replaced
// one by one by the built-in ones, the rest being kept; the zoom test is written as a negation so
// that a NaN is replaced too.
tSettings DecodeSettings(std::span<const std::uint8_t> bytes) {
    tBinaryReader r(bytes);
    if (bytes.size() < SettingsFileSize)
        r.Skip(SettingsFileSize); // raises: the record is incomplete
    const tSettings builtIn = BuiltInSettings();
    tSettings s;
    s.Header = LoadHeader(r);
    for (tWindowPlacement &p : s.Placements) {
        p.State = r.U8();
        p.Top = r.I16();
        p.Left = r.I16();
        p.Height = r.I16();
        p.Width = r.I16();
    }
    r.Bytes(s.WindowOrder);
    s.Zoom = r.Single();
    r.Bytes(s.Reserved);
    s.GridSnap = r.Bool();
    s.GridSize = r.U8();
    for (tAppearanceItem &item : s.Scheme) {
        item.PenColour = r.U8();
        item.BrushColour = r.U8();
        item.PenWidth = r.U8();
    }
    s.Overlay = r.Bool();
    s.Frames = r.Bool();
    s.Shadows = r.Bool();
    // Values that would break the screen mapping, the snapping or the window
    // list.
    if (!(s.Zoom > 0.0f))
        s.Zoom = builtIn.Zoom;
    if (s.GridSize == 0)
        s.GridSize = builtIn.GridSize;
    // The order is replaced as a whole: WindowActivated only moves windows it finds in it, so one
    // missing from the list could never come to the front.
    if (!IsPermutation(s.WindowOrder))
        s.WindowOrder = builtIn.WindowOrder;
    return s;
}

// False means the settings in prefs are unchanged, whether the file was unreadable, had another
// header or was cut short; only ResetFile may differ.
bool ReadSettings(const tDirectories &dirs, tPreferences &prefs, MessageSink &sink) {
    const std::string fileName = SettingsFileName(dirs);
    // Only a regular file at the name: a link there is not followed.
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, tLinks::Refuse))
        return false;
    tFileHeader header;
    header.Bytes.fill(0);
    // Copies no more than the file holds, so a file under 5 bytes is not read past its end.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 5), header.Bytes.begin());
    if (bytes.size() < 5 || !header.IsCurrent()) {
        // Once: the start reads the file twice, and the defaults are gone after the first.
        if (prefs.ResetFile != fileName) {
            ClearDefaults(dirs);
            sink.Show("Resetting preferences and defaults", "Version Control", tIcon::Warning);
            prefs.ResetFile = fileName;
        }
        return false;
    }
    try {
        // Decoding finishes before ApplySettings starts, so an exception cannot leave prefs half
        // updated.
        ApplySettings(prefs, DecodeSettings(bytes));
    } catch (const tReadError &) {
        return false;
    }
    return true;
}

// The reason may be null; otherwise it is overwritten after a success as well.
bool WriteSettings(const tPreferences &prefs, const std::string &fileName, std::string *reason) {
    std::string why;
    const bool written = WriteFileReplacing(fileName, EncodeSettings(CurrentSettings(prefs)), why,
                                            tLinks::Refuse) == tWriteResult::Written;
    if (reason)
        *reason = why;
    return written;
}

// A window number out of range is ignored here, and RestoreWindowPlacement answers one with a
// default placement.
void SaveWindowPlacement(tPreferences &prefs, int window, const tWindowPlacement &placement) {
    if (window >= 0 && window < WindowKinds)
        prefs.Program.Placements[static_cast<std::size_t>(window)] = placement;
}

tWindowPlacement RestoreWindowPlacement(const tPreferences &prefs, int window) {
    if (window < 0 || window >= WindowKinds)
        return {};
    return prefs.Program.Placements[static_cast<std::size_t>(window)];
}

// Moves the window to the front and keeps the others in their relative order: activating 3 in an
// order starting 2, 0, 3 makes it start 3, 2, 0. Returns false when nothing changed, either
// because the window is unknown or because it is in front already.
bool WindowActivated(tPreferences &prefs, int window) {
    auto &order = prefs.Program.WindowOrder;
    const auto found = std::find(order.begin(), order.end(), window);
    if (window < 0 || found == order.end() || found == order.begin())
        return false;
    // The windows before it move one place back (std::rotate here trips a false overflow warning
    // of the compiler).
    for (auto i = static_cast<std::size_t>(found - order.begin()); i > 0; --i)
        order[i] = order[i - 1];
    order[0] = static_cast<std::uint8_t>(window);
    return true;
}

} // namespace fv
