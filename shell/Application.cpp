/*
 * Starts the program and runs its event loop. ProgramMain answers an uninstall argument before any
 * GUI object exists; otherwise ExecuteApplication builds the application, then the main window,
 * and returns the loop's exit code.
 */
#include "shell/Application.h"

#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/gui/Init.h"
#include "shell/Main.h"
#include "shell/UiServices.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Catching here, per event, keeps an exception from unwinding through Qt's event loop; the
    // failed event then returns false.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    AppException(e);
  } catch (...) {
    AppException(Exception("Unknown error"));
  }
  return false;
}

// Override cursors stack, so the loop pops each one before the box appears.
void AppException(const std::exception& e) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  MessageBoxes().Show(fmMain, e.what(), QApplication::applicationName().toStdString(),
                      TMsgIcon::Error, mbOK);
}

bool HandleUninstallArg(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0] != "-uninstall") return false;
  // Removing the file associations comes with the associations dialog; there is nothing to
  // remove yet and no feedback page is opened.
  return true;
}

int ExecuteApplication(int argc, char** argv) {
  TApplication app(argc, argv);
  InitPlatformGui();
  StartArguments = GetProgramArguments();
  int result = 0;
  {
    // The inner block destroys the window while app still exists.
    TfmMain main;
    main.show();
    result = app.exec();
  }
  return result;
}

int ProgramMain(int argc, char** argv) {
  if (HandleUninstallArg(GetProgramArguments())) return 0;
  return ExecuteApplication(argc, argv);
}
