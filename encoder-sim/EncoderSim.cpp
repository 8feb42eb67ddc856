// Stand-in for the vendor's card-encoder library: the same three entry
// points, one card, steered by environment variables so that tests can see
// what the driver passed. See README.md for the contract.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#define MF1SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kPortCannotOpen = -1;
constexpr int32_t kUnknownChipType = -2;
constexpr int32_t kCardNotStored = -3;

// Every variable is read at each call: tests change them between calls.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::optional<int32_t> EnvInteger(const char* name) {
  const char* v = Env(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  int32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// --- trace -----------------------------------------------------------------

std::mutex gTraceMutex;

void Trace(const std::string& line) {
  const char* file = Env("MF1SIM_TRACE");
  if (!file) return;
  std::string entry = line + "\n";
  std::lock_guard lock(gTraceMutex);
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = entry.data();
  size_t left = entry.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

// One encoder serves one caller at a time; a second caller arriving while a
// call is under way is what the driver must prevent, so it is recorded
// rather than blocked.
std::atomic<int> gActiveCalls{0};

class Call {
 public:
  Call() {
    if (gActiveCalls.fetch_add(1) > 0) Trace("OVERLAP");
    if (auto ms = EnvInteger("MF1SIM_DELAY_MS"); ms && *ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    }
  }
  ~Call() { gActiveCalls.fetch_sub(1); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

template <typename... Args>
std::string Signature(const char* name, Args... args) {
  std::string s = name;
  s += '(';
  bool first = true;
  ((s += (first ? "" : ","), s += std::to_string(static_cast<long long>(args)), first = false),
   ...);
  s += ')';
  return s;
}

// --- the card ----------------------------------------------------------------

std::mutex gCardMutex;
std::string gMemoryCard;  // the card when MF1SIM_CARD is not set
std::atomic<uint32_t> gNextSerial{1};

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::string LoadCard() {
  std::lock_guard lock(gCardMutex);
  const char* file = Env("MF1SIM_CARD");
  if (!file) return gMemoryCard;
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

bool StoreCard(const std::string& text) {
  std::lock_guard lock(gCardMutex);
  const char* file = Env("MF1SIM_CARD");
  if (!file) {
    gMemoryCard = text;
    return true;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  return static_cast<bool>(out);
}

// --- date and time -------------------------------------------------------------

long long FloorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Civil date of a day counted from 1970-01-01 (H. Hinnant's algorithm).
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// The encoder's day number counts from 30 December 1899, its second number
// from midnight. Second 86400 is what the driver passes for a time within
// half a second of midnight without carrying it into the day; the card shows
// it as 23:59:59 of that same day, so the card reads back to the day and hour
// the driver composed its number from.
std::string FormatDayAndSecond(int32_t day, int32_t second) {
  long long s = second == 86400 ? 86399 : second;
  long long days = static_cast<long long>(day) + FloorDiv(s, 86400);
  s -= FloorDiv(s, 86400) * 86400;
  long long y;
  unsigned m, d;
  CivilFromDays(days - 25569, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, s / 3600,
                s / 60 % 60, s % 60);
  return buf;
}

std::string TwoDigits(int32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(code));
  return buf;
}

// The reason a port and chip type cannot be served, or 0.
int32_t CheckEncoder(int32_t port, int32_t type) {
  if (port < 1) return kPortCannotOpen;
  if (type != 0 && type != 1) return kUnknownChipType;
  return 0;
}

}  // namespace

MF1SIM_EXPORT int32_t WriteGuestCard(int32_t port, int32_t type, int32_t newCard, int32_t flags4,
                                     int32_t flags5, int32_t building, int32_t floor, int32_t room,
                                     int32_t flags9, int32_t checkInDay, int32_t checkInSecond,
                                     int32_t checkOutDay, int32_t checkOutSecond, uint8_t sector) {
  Call call;
  int32_t result = CheckEncoder(port, type);
  if (result == 0) {
    if (auto fail = EnvInteger("MF1SIM_FAIL")) {
      result = *fail;
    } else {
      std::string card = "1," + std::to_string(gNextSerial.fetch_add(1)) + "," +
                         TwoDigits(building) + "," + TwoDigits(floor) + "," + TwoDigits(room) +
                         "," + FormatDayAndSecond(checkInDay, checkInSecond) + "," +
                         std::to_string(newCard) + "," +
                         FormatDayAndSecond(checkOutDay, checkOutSecond);
      result = StoreCard(card) ? 1 : kCardNotStored;
    }
  }
  Trace(Signature("WriteGuestCard", port, type, newCard, flags4, flags5, building, floor, room,
                  flags9, checkInDay, checkInSecond, checkOutDay, checkOutSecond, sector) +
        "=" + std::to_string(result));
  return result;
}

MF1SIM_EXPORT const char* ReadCardInfo(int32_t port, int32_t type, uint8_t sector) {
  // Each thread keeps its own answer, so a caller copying its text is not
  // disturbed by another thread's call. The answer lives in the static TLS
  // block that glibc keeps spare for libraries loaded later: a dynamic block
  // would go through __tls_get_addr on every read, and the ThreadSanitizer
  // runtimes of GCC 12 and clang 14 misjudge such a block's extent when a
  // few hundred threads use it at once, and abort the server.
  thread_local std::string answer __attribute__((tls_model("initial-exec")));
  Call call;
  if (int32_t failure = CheckEncoder(port, type)) {
    answer = std::to_string(failure);
  } else if (auto fail = EnvInteger("MF1SIM_FAIL")) {
    answer = std::to_string(*fail);
  } else {
    answer = LoadCard();
    if (IsBlank(answer)) answer = "0";
  }
  // The answer is a C string: a card text holding a NUL byte ends there.
  Trace(Signature("ReadCardInfo", port, type, sector) + "=" + answer.c_str());
  return answer.c_str();
}

MF1SIM_EXPORT int32_t ClearCardInfo(int32_t port, int32_t type, uint8_t sector) {
  Call call;
  int32_t result = CheckEncoder(port, type);
  if (result == 0) {
    if (auto fail = EnvInteger("MF1SIM_FAIL")) {
      result = *fail;
    } else {
      result = StoreCard("") ? 1 : kCardNotStored;
    }
  }
  Trace(Signature("ClearCardInfo", port, type, sector) + "=" + std::to_string(result));
  return result;
}
