/*
 * Holds the shell's process-wide kind and drivers. It maps a kind to its title, start message and
 * port setting, and installs the drivers before handing control to the application's Run.
 */
#include "shell/InterfaceUnit.h"

#include "config/SysOptionUnit.h"

int32_t InterfaceKind = 0;
TBaseDoorlock* Doorlock = nullptr;
TBasePolice* PoliceDriver = nullptr;
TBaseMember* MemberDriver = nullptr;
TBaseHand* HandDriver = nullptr;
std::atomic<bool> KeepConnection{false};

const TKindInfo& KindInfo(int32_t kind) {
  static const TKindInfo kinds[] = {
      {"ZarvoKelmo门锁接口", "门锁接口监听服务器已经启动..."},
      {"ZarvoKelmo公安接口", "公安接口监听服务器已经启动..."},
      {"ZarvoKelmo会员卡接口", "会员卡接口监听服务器已经启动..."},
      {"ZarvoKelmo手牌接口", "手牌接口监听服务器已经启动..."},
  };
  static const TKindInfo none{"", ""};
  // Kinds 1 to 4 index the table from 0; any other kind, including the initial 0, gets empty
  // strings.
  return kind >= 1 && kind <= 4 ? kinds[kind - 1] : none;
}

int32_t KindPort(int32_t kind) {
  switch (kind) {
    case kDoorlockKind:
      return SysOption->DoorlockPortNo;
    case kPoliceKind:
      return SysOption->PolicePortNo;
    case kMemberKind:
      return SysOption->MemberPortNo;
    case kHandKind:
      return SysOption->HandPortNo;
    default:
      // An unknown kind listens on port 0, so the system picks one.
      return 0;
  }
}

void RunInterfaceAs(int32_t kind, TApplication& application, const TDrivers& drivers) {
  InterfaceKind = kind;
  if (drivers.Doorlock) Doorlock = drivers.Doorlock;
  if (drivers.Police) PoliceDriver = drivers.Police;
  if (drivers.Member) MemberDriver = drivers.Member;
  if (drivers.Hand) HandDriver = drivers.Hand;
  application.Run();
}

void RunInterface(TApplication& application, TBaseDoorlock* driver) {
  TDrivers drivers;
  drivers.Doorlock = driver;
  RunInterfaceAs(kDoorlockKind, application, drivers);
}
