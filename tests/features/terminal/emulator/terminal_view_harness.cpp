// Manual look at the terminal view: feeds captured terminal output (bytes as a program
// wrote them to its pty) into a view sized to columns × rows and saves a screenshot.
//
//   terminal_view_harness CAPTURE COLUMNS ROWS OUT.png [--unfocused]

#include "features/terminal/presentation/terminal_view.h"
#include "terminal_test_fonts.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace tessivar::terminal;

// Exits with 2 on a short command line and with 1 when the capture cannot be opened; a non-number
// for COLUMNS or ROWS becomes 0 through toInt.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s CAPTURE COLUMNS ROWS OUT.png [--unfocused]\n", argv[0]);
        return 2;
    }
    loadTerminalTestFonts();
    QFile capture(QString::fromLocal8Bit(argv[1]));
    if (!capture.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int columns = QByteArray(argv[2]).toInt();
    const int rows = QByteArray(argv[3]).toInt();
    const QString out = QString::fromLocal8Bit(argv[4]);
    // Focused unless the fifth argument is exactly --unfocused; any further arguments are ignored.
    const bool focused = !(argc > 5 && QByteArray(argv[5]) == "--unfocused");

    QQuickWindow window;
    TerminalModel model;
    TerminalSelection selection;
    auto *view = new TerminalView(window.contentItem());
    view->setModel(&model);
    view->setSelection(&selection);
    const QSize cell = view->cellSize();
    // The extra 24 pixels are the view's padding, 12 on each side, so 80 columns of 9-pixel cells
    // make a 744-pixel-wide window.
    const QSize size(columns * cell.width() + 24, rows * cell.height() + 24);
    window.resize(size);
    view->setSize(size);
    window.show();
    if (focused)
        view->forceActiveFocus();
    // The bytes arrive after the view has been sized, so they are laid out on the COLUMNS × ROWS
    // grid.
    model.write(capture.readAll());

    QTimer::singleShot(800, &app, [&] {
        // After 800 ms, anything write left unapplied is applied, and the further 300 ms lets a
        // frame render before the window is grabbed.
        model.flushPending();
        QTimer::singleShot(300, &app, [&] {
            const QImage image = window.grabWindow();
            image.save(out);
            std::printf("%dx%d cells of %dx%d px, saved %s\n", model.columns(), model.rows(),
                        cell.width(), cell.height(), qPrintable(out));
            app.quit();
        });
    });
    return app.exec();
}
