/*
 * Implements the pieces that every request-path fuzz target shares: a connection that replays
 * input bytes, a one-time start-up, the serve loop and a database trim. StartUp must run before
 * Serve, because the dispatcher relies on the options, log and record store that it creates. Serve
 * runs TCPServerExecute on a TFakeConnection until the connection closes or something throws, then
 * checks how the replies are framed. Any broken rule goes through Breach, which aborts, so the
 * fuzzer reports it as a crash.
 */
#include "FuzzServe.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "doorlock/OptionUnit.h"
#include "shell/DispatcherUnit.h"
#include "shell/InterfaceUnit.h"

namespace fuzzing {
namespace {

// Prints which rule broke and aborts the process.
[[noreturn]] void Breach(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// Stays empty until StartUp runs, which makes it the guard that lets StartUp run only once.
std::filesystem::path gDir;
std::filesystem::path gDatabase;

// Runs the whole schema file as a single sqlite3_exec script; failing to open the database or to
// create the tables aborts.
void CreateDatabase(const std::filesystem::path& path) {
  std::ifstream in(DOORLOCK_SCHEMA, std::ios::binary);
  std::stringstream schema;
  schema << in.rdbuf();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Breach("cannot create Client.db");
  if (sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    Breach("cannot create the tables");
  sqlite3_close(db);
}

}  // namespace

// A request is every byte before the first 0x00; the terminator is consumed and the rest is kept.
// For example, "ab\0cd\0" yields "ab", then "cd", and a third call throws connection_reset because
// no 0x00 remains.
std::string TFakeConnection::ReadRequest() {
  if (!open_) throw std::system_error(std::make_error_code(std::errc::not_connected));
  const size_t zero = input_.find('\0');
  if (zero == std::string_view::npos) {
    // The peer closed without a terminator (or sent too much without one).
    throw std::system_error(std::make_error_code(
        input_.size() > kMaxRequestBytes ? std::errc::message_size : std::errc::connection_reset));
  }
  // A terminator that lies beyond the limit still fails as too long, even though the request is
  // complete.
  if (zero > kMaxRequestBytes)
    throw std::system_error(std::make_error_code(std::errc::message_size));
  std::string request(input_.substr(0, zero));
  input_.remove_prefix(zero + 1);
  // These counts let Write catch a second reply to one request and let Serve compare replies with
  // requests.
  ++requestsRead_;
  writesOfThisRequest_ = 0;
  return request;
}

void TFakeConnection::Write(std::string_view bytes) {
  if (!open_) Breach("a reply was written to a closed connection");
  if (++writesOfThisRequest_ > 1) Breach("two replies to one request");
  // Writes are counted whether or not they fail, so the 3rd, 6th and so on throw before storing
  // anything; a failed reply never reaches replies_.
  if (++writes_ % 3 == 0)
    throw std::system_error(std::make_error_code(std::errc::connection_reset));
  replies_.emplace_back(bytes);
}

const std::filesystem::path& StartUp(int32_t kind, const std::string& iniLines) {
  // A later call returns the first folder and ignores its new kind and iniLines.
  if (!gDir.empty()) return gDir;
  char tmpl[] = "/dev/shm/doorlock-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) Breach("cannot make a folder under /dev/shm");
  gDir = tmpl;
  // A run that ends normally leaves nothing behind; a crash leaves the folder
  // for a look at the database.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
  });
  const auto ini = gDir / "Option.ini";
  std::ofstream(ini, std::ios::binary)
      << "[SysOption]\r\nDoorlockPortNo=0\r\n[DoorlockOption]\r\nUseNativeDoorlockDb=1\r\n"
         "SaveDoorlockRecord=1\r\nDelayMinutes=10\r\nDelayMinutes2=30\r\nPortName=COM1\r\n"
      << iniLines;
  LockOption = new TOption(ini);
  LockOption->Load();
  SysOption = new TSysOption(ini);
  SysOption->Load();
  LogFile = new TLogFile("/dev/null");
  gDatabase = gDir / "Client.db";
  CreateDatabase(gDatabase);
  // Created only after the tables exist.
  DoorlockRecords = new TDoorlockRecordManager(gDatabase);
  InterfaceKind = kind;
  return gDir;
}

void Serve(TFakeConnection& connection, void (*before)(size_t requestIndex)) {
  KeepConnection.store(false);
  try {
    while (connection.IsOpen()) {
      // RequestsRead() is the index of the request about to be read, so the first request gets 0.
      if (before) before(connection.RequestsRead());
      TCPServerExecute(connection, nullptr);
    }
  } catch (...) {
    // A read error, a handler error: the listener ends the connection here.
  }
  // Fewer replies than requests is allowed, since a write may fail.
  if (connection.Replies().size() > connection.RequestsRead()) Breach("more replies than requests");
  for (const std::string& reply : connection.Replies()) {
    // Every reply must end in exactly one 0x00, and that byte must be its last.
    if (reply.empty() || reply.back() != '\0') Breach("a reply without its 0x00");
    if (reply.find('\0') != reply.size() - 1) Breach("a 0x00 inside a reply");
  }
}

void TrimDatabase() {
  static unsigned calls = 0;
  // The static counter lets 4095 of every 4096 calls return at once.
  if (++calls % 4096 != 0) return;
  sqlite3* db = nullptr;
  if (sqlite3_open(gDatabase.c_str(), &db) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "delete from T_Room; delete from T_IssueCardRecord;", nullptr, nullptr,
                 nullptr);
  }
  // This also runs when opening failed, because sqlite3_open can return a handle even on failure;
  // closing a null handle does nothing.
  sqlite3_close(db);
}

}  // namespace fuzzing
