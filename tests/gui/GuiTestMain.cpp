// The dialog tests run inside the program's own Qt application object, so
// that errors escaping a command reach the same error box as on site.
#include <gtest/gtest.h>

#include <QByteArray>

#include "shell/GuiApplication.h"

int main(int argc, char** argv) {
  // Test discovery runs this binary without the test environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  TQtApplication app(argc, argv);
  InitGuiResources();
  return RUN_ALL_TESTS();
}
