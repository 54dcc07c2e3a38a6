// The yardstick: a bare Qt main window with a menu bar, a toolbar, a status bar and a label.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare");
  window.menuBar()->addMenu("&File")->addAction("E&xit", &app, &QApplication::quit);
  window.addToolBar("Main")->addAction("Open");
  window.statusBar()->showMessage("Ready");
  window.setCentralWidget(new QLabel("A label"));
  window.resize(672, 600);
  window.show();
  return app.exec();
}
