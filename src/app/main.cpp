// Start of the desktop program: the platform check, the work directory and a model file from the
// command line, the program's data directory and the main window. The arguments of ordinary use are
// the work directory and a model to open; the options below serve scripts that take a picture of
// the program without a screen.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTimer>

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/shell.h"
#include "app/start_up.h"
#include "app/window_layout.h"
#include "model/messages.h"
#include "model/settings.h"
#include "session/session.h"
#include "views/result_output.h"

namespace {

constexpr const char *Usage =
    "Usage: flowvantage [WORK-DIRECTORY] [MODEL.FVG]\n"
    "\n"
    "Starts the Flowvantage desktop program. WORK-DIRECTORY holds the settings, the block\n"
    "templates and the diagnosis copies; without it the program's own directory is used, or,\n"
    "for an installed program, $XDG_STATE_HOME/flowvantage (~/.local/state/flowvantage).\n"
    "MODEL.FVG (a file whose name ends in .FVG, in any case) is opened at start.\n"
    "\n"
    "Options for scripts (no window needs a user):\n"
    "  --open MODEL        open the model file at start\n"
    "  --run               run the model once it is open\n"
    "  --screenshot FILE   save a picture of the main window as FILE (PNG) and end;\n"
    "                      messages go to standard error instead of message boxes\n"
    "  --window WHAT       with --screenshot: the picture of one window instead: graph,\n"
    "                      table, timeline, summary, resource-use, charts (the child window\n"
    "                      with its caption), critical-path (the graph with the path drawn),\n"
    "                      statistics:BLOCK, parts:BLOCK or resource-list:BLOCK (the dialog)\n"
    "  --presentation      turn Presentation Graphics on\n"
    "  --help              show this text\n"
    "\n"
    "Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM such as\n"
    "\"offscreen\") the program says so and ends with status 2.\n";

// Qt aborts without a display; say so and let the caller fall back to the command-line program.
bool HasDisplay(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "-platform")
            return true;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The messages of a run without a user: written to standard error, questions answered No.
class tStderrSink : public fv::MessageSink {
public:
    void Show(std::string_view text, std::string_view caption, fv::tIcon) override {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
    }
    fv::tAnswer Ask(std::string_view text, std::string_view caption, fv::tIcon icon,
                    fv::tButtons) override {
        Show(text, caption, icon);
        return fv::tAnswer::No;
    }
    void Beep() override {}
};

struct tOptions {
    std::string Open;
    std::string Screenshot;
    std::string Window;
    bool Run = false;
    bool Presentation = false;
    std::string Error;
    std::vector<const char *> Rest; // argv[0] and the work directory, when given
};

// A model given beside the work directory: a name ending in ".FVG" in any case that is not a
// directory (a work directory may be called anything).
bool IsModelArgument(std::string_view a) {
    if (a.size() < 4)
        return false;
    std::string end(a.substr(a.size() - 4));
    for (char &c : end)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::error_code ec;
    return end == ".FVG" && !std::filesystem::is_directory(std::string(a), ec);
}

tOptions ParseOptions(int argc, char **argv) {
    tOptions o;
    o.Rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                o.Error = std::string(a) + " needs a value";
            else
                into = argv[++i];
        };
        if (a == "--run")
            o.Run = true;
        else if (a == "--open")
            value(o.Open);
        else if (a == "--screenshot")
            value(o.Screenshot);
        else if (a == "--window")
            value(o.Window);
        else if (a == "--presentation")
            o.Presentation = true;
        else if (a.size() > 1 && a[0] == '-')
            o.Error = "unknown option " + std::string(a);
        else if (IsModelArgument(a))
            o.Open = std::string(a);
        else
            o.Rest.push_back(argv[i]);
    }
    return o;
}

std::optional<std::string> AskScratchDirectory(const std::string &proposal) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(nullptr, "Scratch Directory", "Directory path", QLineEdit::Normal,
                              QString::fromStdString(proposal), &ok);
    if (!ok)
        return std::nullopt;
    return answer.trimmed().toStdString();
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    if (!HasDisplay(argc, argv)) {
        std::fputs("flowvantage: no display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                   "(QT_QPA_PLATFORM=offscreen runs without one)\n",
                   stderr);
        return 2;
    }

    // Qt takes its own options out of the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Flowvantage");
    const tOptions options = ParseOptions(argc, argv);
    if (!options.Error.empty()) {
        std::fprintf(stderr, "flowvantage: %s\n\n%s", options.Error.c_str(), Usage);
        return 64;
    }
    const bool scripted = !options.Screenshot.empty();
    tStderrSink quietSink;
    fv::tMessageBoxSink boxSink;
    fv::MessageSink &sink = scripted ? static_cast<fv::MessageSink &>(quietSink) : boxSink;
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    fv::tDirectories dirs;
    if (!fv::FindDirectories(dirs, static_cast<int>(options.Rest.size()), options.Rest.data(),
                             program, sink))
        return 1;
    // The help file, the demonstration model and the examples lie beside the program in the build
    // tree and in share/flowvantage/ once installed; an installed program keeps its own files in
    // the user's state directory unless a work directory is given.
    std::string problem;
    const fv::tProgramData data = fv::FindProgramData(dirs.Program, problem);
    if (data.Directory.empty()) {
        std::fprintf(stderr, "flowvantage: %s\n", problem.c_str());
        return 2;
    }
    if (data.Installed && dirs.Scratch.empty()) {
        dirs.Scratch = fv::UserStateDirectory(problem);
        if (dirs.Scratch.empty()) {
            std::fprintf(stderr, "flowvantage: no directory for the settings: %s\n",
                         problem.c_str());
            return 2;
        }
    }
    dirs.Program = data.Directory;

    fv::TOstrMain window(&sink);
    fv::tSession &session = window.Model();
    session.Directories() = dirs;
    // One copy per work directory, and one it can write to; a script run leaves both alone. The
    // settings come from the directory the program then works in, and a copy that ends here
    // (another one runs on the directory) has touched nothing in it.
    std::optional<fv::tWorkClaim> claim;
    if (!scripted) {
        claim = fv::ClaimWorkDirectory(session.Directories().Work(), sink, AskScratchDirectory);
        if (!claim)
            return 1;
        if (claim->Changed)
            session.Directories().Scratch = claim->WorkDir;
        fv::ReadSettings(session.Directories(), session.Preferences(), sink);
    }

    fv::TShell shell(window, sink,
                     {fv::WithSeparator(session.Directories().Program),
                      session.Directories().Work(), !scripted, options.Open.empty()});
    if (scripted) {
        window.StartUp();
        window.resize(1280, 820);
        window.show();
    } else {
        window.showMaximized();
    }

    QTimer::singleShot(0, &window, [&] {
        // A crash marker that cannot be written has been reported; the start stops there.
        if (!scripted && !shell.Shown())
            return;
        if (!options.Open.empty())
            window.OpenModel(options.Open);
        if (options.Presentation)
            window.SetPresentationGraphics(true);
        if (options.Run)
            window.RunClick();
        if (!scripted)
            return;
        // The picture shows every window where a first start puts it.
        window.LayOutFirstStart();
        QWidget *shown = options.Window.empty() ? &window : window.ShowForPicture(options.Window);
        if (!shown) {
            std::fprintf(stderr, "flowvantage: no window %s\n", options.Window.c_str());
            QCoreApplication::exit(64);
            return;
        }
        window.RefreshAll();
        // Charts fill and windows paint once the events flow.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Through the program's one way of writing files: an earlier picture stays whole on
        // failure.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadWrite);
        const bool saved =
            shown->grab().save(&buffer, "PNG") && fv::SaveBytes(options.Screenshot, png, quietSink);
        if (!saved)
            std::fprintf(stderr, "flowvantage: cannot write %s\n", options.Screenshot.c_str());
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return app.exec();
}
