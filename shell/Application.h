// The application object: a failure inside any event handler is shown in a message box and
// the program goes on.
#pragma once

#include <QApplication>
#include <exception>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The default cursor back, then the failure's message in a box captioned with the title.
void AppException(const std::exception& e);
