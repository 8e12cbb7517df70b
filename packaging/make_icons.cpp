// Draws the program's icon (an SVG file) as square PNG pictures of the sizes asked for:
//   fv_make_icons ICON.svg OUT-DIRECTORY SIZE...
// writes OUT-DIRECTORY/SIZE/flowvantage.png for each size.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Returns 2 for arguments or a picture it refuses and 1 when a file cannot be written. Sizes are
// handled in order, so pictures finished before a refused size stay on disk.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("Usage: fv_make_icons ICON.svg OUT-DIRECTORY SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "fv_make_icons: %s: not a picture\n", argv[1]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        // atoi gives 0 for a word that begins with no number, which the range check then refuses.
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "fv_make_icons: %s: not a size\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without this, parts the icon leaves open would show
        // them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString dir = out + "/" + QString::number(size);
        // mkpath also succeeds when the directory is already there.
        if (!QDir().mkpath(dir) || !image.save(dir + "/flowvantage.png", "PNG")) {
            std::fprintf(stderr, "fv_make_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
