#pragma once
#include <filesystem>
#include <string_view>

namespace platform {

// Replaces the file's content so that a crash at any moment leaves either
// the old file or the new one, never a mix: the new content goes to a
// temporary file beside it, is flushed to disk, and is renamed over it.
// Keeps the old file's permissions. Throws std::system_error on failure,
// leaving the old file untouched.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content);

}  // namespace platform
