#pragma once
// Process-wide state of the interface shell. Set once by RunInterface before
// the listener starts, read-only afterwards (so no lock), except
// KeepConnection, which door-lock requests write from connection threads.
#include <atomic>
#include <cstdint>
#include <string>

class TBaseDoorlock;
class TBasePolice;
class TBaseMember;
class TBaseHand;

enum : int32_t { kDoorlockKind = 1, kPoliceKind = 2, kMemberKind = 3, kHandKind = 4 };

extern int32_t InterfaceKind;
extern TBaseDoorlock* Doorlock;
extern TBasePolice* PoliceDriver;
extern TBaseMember* MemberDriver;
extern TBaseHand* HandDriver;
extern std::atomic<bool> KeepConnection;

// The per-kind table of the shell.
struct TKindInfo {
  const char* Title;         // window and application title
  const char* StartMessage;  // first line of the message pane
};
const TKindInfo& KindInfo(int32_t kind);
// The kind's port setting from SysOption.
int32_t KindPort(int32_t kind);

inline constexpr const char* kStopMessage = "接口监听服务器已经停止。";

// The process's application object: it creates the main window (or, without
// a display, its headless stand-in), shows it until it closes, and destroys it.
class TApplication {
 public:
  virtual ~TApplication() = default;
  virtual void Run() = 0;
};

// Runs the shell as the door-lock kind with the given driver (none leaves
// Doorlock as it was); returns when the main window has closed.
void RunInterface(TApplication& application, TBaseDoorlock* driver);

// The drivers a program of another kind (or a test) installs; empty ones
// leave the installed driver as it was.
struct TDrivers {
  TBaseDoorlock* Doorlock = nullptr;
  TBasePolice* Police = nullptr;
  TBaseMember* Member = nullptr;
  TBaseHand* Hand = nullptr;
};
// Runs the shell as the given kind (1 to 4).
void RunInterfaceAs(int32_t kind, TApplication& application, const TDrivers& drivers);
