#pragma once
#include <filesystem>

namespace platform {

// The folder of the running executable, where code such as the encoder
// library lives.
std::filesystem::path ExecutableDir();

// The folder of Option.ini, the daily log and the database: --dir DIR, or
// the executable's folder when none was given.
std::filesystem::path DataDir();
void SetDataDir(const std::filesystem::path& dir);

}  // namespace platform
