// bare_label: the start-up baseline, a Qt Widgets program showing one label in a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("KESTO");
    label.setWindowTitle("bare label");
    label.resize(800, 572);
    label.show();
    return app.exec();
}
