/*
 * Helpers for the dialog tests. ModalAnswers answers modal windows that would block the test by
 * polling on timers. Arm's 5 ms timer checks the active modal widget and, once match accepts it,
 * stops and runs act. MessageBox records a box's details into a shared record and closes it.
 * CreateClientDb builds the database from the schema file.
 */
#include "gui/GuiTestSupport.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <QAbstractButton>
#include <sstream>

#include "support/TestSupport.h"

namespace guitest {

ModalAnswers::~ModalAnswers() {
  for (auto& timer : timers_) timer->stop();
}

void ModalAnswers::Arm(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  raw->setInterval(5);
  QObject::connect(raw, &QTimer::timeout, [raw, match, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !match(modal)) return;
    // Stopping before act keeps the same timer from answering again.
    raw->stop();
    act(modal);
  });
  raw->start();
  timers_.push_back(std::move(timer));
}

std::shared_ptr<SeenBox> ModalAnswers::MessageBox() {
  auto seen = std::make_shared<SeenBox>();
  On<QMessageBox>([seen](QMessageBox* box) {
    seen->Shown = true;
    seen->Title = box->windowTitle();
    seen->Text = box->text();
    seen->Icon = box->icon();
    seen->ButtonCount = static_cast<int>(box->buttons().size());
    // Closes the box through its first button.
    box->buttons().front()->click();
  });
  return seen;
}

void CreateClientDb(const std::filesystem::path& path) {
  std::istringstream schema(testsupport::ReadFile(DOORLOCK_SCHEMA));
  soci::session db(soci::sqlite3, path.string());
  std::string statement;
  std::string line;
  // The schema's statements end at a line's semicolon; comments stand alone.
  while (std::getline(schema, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    // A statement is run once a line holds ';'. Text left after the last such line is never run.
    if (line.find(';') != std::string::npos) {
      db << statement;
      statement.clear();
    }
  }
}

}  // namespace guitest
