// The pieces of one request, each on the real code: the UTF-8 check and the
// parse of an IssueCard document, the handler with a connection that drops
// its bytes and the encoder stand-in (the real libMF1_Ostrel2009.so from the
// bin folder), the reply document, one log entry on a real file, the card
// number, and the record store on a real SQLite file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "doorlock/OptionUnit.h"
#include "doorlock/OstrelMF1_2009DoorlockUnit.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "shell/InterfaceUnit.h"

namespace {

const std::string kIssueCard =
    "<Request type=\"IssueCard\"><No>1</No><RegisterId>R1</RegisterId><Building>00</Building>"
    "<Floor>01</Floor><Room>01</Room><Guest>张三</Guest><InDate>2024-01-15</InDate>"
    "<InTime>14:00:00</InTime><OutDate>2024-01-17</OutDate><OutTime>12:00:00</OutTime>"
    "<Copy>0</Copy></Request>";
const std::string kReadCard = "<Request type=\"ReadCard\"/>";

class NullConnection : public TConnection {
 public:
  void Write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

std::filesystem::path gDir;

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

void CreateDatabase(const std::filesystem::path& file) {
  std::ifstream in(DOORLOCK_SCHEMA);
  std::stringstream schema;
  schema << in.rdbuf();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot create " + file.string());
  }
  sqlite3_close(db);
}

// The process-wide objects of a running server, in a folder of their own:
// logging on, both record switches off until a benchmark turns them on.
void SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir =
      (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "doorlock-micro-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp " + dir);
  gDir = dir;
  WriteText(gDir / "Option.ini", "[SysOption]\r\nDoorlockPortNo=0\r\nWriteLog=1\r\n");
  CreateDatabase(gDir / "Client.db");
  LockOption = new TOption(gDir / "Option.ini");
  LockOption->Load();
  SysOption = new TSysOption(gDir / "Option.ini");
  SysOption->Load();
  LogFile = new TLogFile(TLogFile::FileNameFor(gDir, platform::Now()));
  DoorlockRecords = new TDoorlockRecordManager(gDir / "Client.db");
  Doorlock = new TOstrelMF1_2009Doorlock();
  InterfaceKind = kDoorlockKind;
}

void TearDown() {
  delete Doorlock;
  Doorlock = nullptr;
  delete DoorlockRecords;
  DoorlockRecords = nullptr;
  delete LogFile;
  LogFile = nullptr;
  std::filesystem::remove_all(gDir);
}

// Sets the switches for one benchmark and puts them back after it.
struct Switches {
  Switches(bool log, bool records) {
    SysOption->WriteLog = log;
    SysOption->UseNativeDoorlockDb = records;
    SysOption->SaveDoorlockRecord = records;
  }
  ~Switches() {
    SysOption->WriteLog = true;
    SysOption->UseNativeDoorlockDb = false;
    SysOption->SaveDoorlockRecord = false;
  }
};

// --- reading the request ---------------------------------------------------

void BM_DecodeUtf8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::IsValidUtf8(kIssueCard));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kIssueCard.size()));
}
BENCHMARK(BM_DecodeUtf8);

void BM_ParseIssueCard(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document document;
    auto parsed =
        document.load_buffer(kIssueCard.data(), kIssueCard.size(),
                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    benchmark::DoNotOptimize(parsed.status);
  }
}
BENCHMARK(BM_ParseIssueCard);

// --- handling it --------------------------------------------------------------

// Arguments: log on (1) or off (0); for IssueCard also the record switches.
void BM_HandleReadCard(benchmark::State& state) {
  Switches switches(state.range(0) != 0, false);
  NullConnection connection;
  TDoorlockMessageHandler(nullptr).HandleRequest(connection, kIssueCard);  // a card to read
  for (auto _ : state) TDoorlockMessageHandler(nullptr).HandleRequest(connection, kReadCard);
}
BENCHMARK(BM_HandleReadCard)->ArgName("log")->Arg(0)->Arg(1);

void BM_HandleIssueCard(benchmark::State& state) {
  Switches switches(state.range(0) != 0, state.range(1) != 0);
  NullConnection connection;
  for (auto _ : state) TDoorlockMessageHandler(nullptr).HandleRequest(connection, kIssueCard);
}
BENCHMARK(BM_HandleIssueCard)
    ->ArgNames({"log", "records"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime();

void BM_ToXml(benchmark::State& state) {
  TResponse response;
  response.ResultCode = "200";
  response.ResultMessage = "发卡成功";
  response.CardNo = 11712000101;
  for (auto _ : state) benchmark::DoNotOptimize(response.ToXml());
}
BENCHMARK(BM_ToXml);

// --- the pieces the handler calls ------------------------------------------------

// One entry of the daily log, opened and closed on a real file: a short
// line, and the request line the handler writes first.
void BM_LogEntry(benchmark::State& state) {
  Switches switches(true, false);
  const std::string text = state.range(0) ? "收到消息: \r\n" + kIssueCard : "完成一次操作";
  for (auto _ : state) LogFile->WriteLine(text);
}
BENCHMARK(BM_LogEntry)->ArgName("request")->Arg(0)->Arg(1);

void BM_Utf8ToGbk(benchmark::State& state) {
  const std::string text = "收到消息: \r\n" + kIssueCard;
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToGbk(text));
}
BENCHMARK(BM_Utf8ToGbk);

void BM_Now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::Now());
}
BENCHMARK(BM_Now);

// The card number from the check-out and the room codes, as the driver
// composes it after writing a card and after reading one.
void BM_CardNumber(benchmark::State& state) {
  const platform::TDateTime out = platform::StrToDateTime("2024-01-17 12:00:00");
  int64_t number = 0;
  for (auto _ : state) {
    number = TOstrelMF1_2009Doorlock::CardNumber(out, out, "00", "01", "01");
    benchmark::DoNotOptimize(number);
  }
  if (number != 11712000101) state.SkipWithError("wrong card number");
}
BENCHMARK(BM_CardNumber);

// The driver's card operations through the stand-in, log off: the call, the
// number composed from the check-out and the room codes.
void BM_DriverIssueCard(benchmark::State& state) {
  Switches switches(false, false);
  const platform::TDateTime in = platform::StrToDateTime("2024-01-15 14:00:00");
  const platform::TDateTime out = platform::StrToDateTime("2024-01-17 12:00:00");
  int64_t cardNo = 0;
  for (auto _ : state) {
    Doorlock->IssueCard("R1", "00", "01", "01", "张三", in, in, out, out, false, cardNo);
  }
  if (cardNo != 11712000101) state.SkipWithError("wrong card number");
}
BENCHMARK(BM_DriverIssueCard);

void BM_DriverReadCard(benchmark::State& state) {
  Switches switches(false, false);
  NullConnection connection;
  TDoorlockMessageHandler(nullptr).HandleRequest(connection, kIssueCard);
  int64_t cardNo = 0;
  for (auto _ : state) Doorlock->ReadCard(cardNo);
  if (cardNo != 11712000101) state.SkipWithError("wrong card number");
}
BENCHMARK(BM_DriverReadCard);

// --- the record store on a real file (synchronous=FULL: each write syncs) ------

void BM_StoreAddIssueCardRecord(benchmark::State& state) {
  Switches switches(true, false);
  const platform::TDateTime t = platform::Now();
  for (auto _ : state) {
    DoorlockRecords->AddIssueCardRecord("R1", "11712000101", "000101", 1, t, t, t, false, "张三",
                                        t);
  }
}
BENCHMARK(BM_StoreAddIssueCardRecord)->UseRealTime();

void BM_StoreSetLastCheckInTime(benchmark::State& state) {
  Switches switches(true, false);
  // A new time each round: SQLite leaves a page alone, and syncs nothing,
  // when a row is overwritten with the bytes it already holds.
  platform::TDateTime t = platform::Now();
  for (auto _ : state) DoorlockRecords->SetLastCheckInTime("000101", t += 1.0 / 86400);
}
BENCHMARK(BM_StoreSetLastCheckInTime)->UseRealTime();

void BM_StoreGetLastCheckInTime(benchmark::State& state) {
  Switches switches(true, false);
  DoorlockRecords->SetLastCheckInTime("000101", platform::Now());
  for (auto _ : state) benchmark::DoNotOptimize(DoorlockRecords->GetLastCheckInTime("000101"));
}
BENCHMARK(BM_StoreGetLastCheckInTime);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    SetUp();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TearDown();
  return 0;
}
