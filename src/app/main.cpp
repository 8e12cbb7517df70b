// Start of the desktop program: the work directory from the command line, the platform check and
// the main window.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QMainWindow>

#include "app/message_boxes.h"
#include "model/settings.h"

namespace {

// Qt aborts without a display; say so and let the caller fall back to the command-line program.
bool HasDisplay() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char **argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "flowvantage: no display (neither DISPLAY nor WAYLAND_DISPLAY is set, "
                             "and QT_QPA_PLATFORM is not given)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Flowvantage");
    fv::tMessageBoxSink sink;
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (!fv::FindDirectories(argc, argv, program, sink))
        return 1;
    QMainWindow window;
    window.setWindowTitle("Flowvantage v2.0");
    window.show();
    return app.exec();
}
