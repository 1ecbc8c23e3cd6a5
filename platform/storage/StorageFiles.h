#pragma once
#include <filesystem>
#include <string>

// File helpers shared by the desktop stores.
namespace storage {

// Creates dir (and parents) when missing; false with a reason when it is not a usable folder.
bool EnsureDirectory(const std::filesystem::path& dir, std::string* why);

// dir/name for a plain file name; empty when name could leave dir (separators, "..", empty).
std::filesystem::path FileInside(const std::filesystem::path& dir, const std::string& name);

// Moves path (and its "-wal" and "-shm" companions when present) to
// "<path>.corrupt-<UTC time>", numbered when that exists. Returns the new path of the main
// file, or empty when it could not be moved (why says why). Never deletes anything.
std::filesystem::path MoveAside(const std::filesystem::path& path, std::string* why);

// Replaces path's content with text through a temporary file and a rename, so a crash leaves
// either the old or the new content.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text, std::string* why);

// Whole file as text; false when it cannot be read (missing counts as unreadable).
bool ReadWholeFile(const std::filesystem::path& path, std::string* text);

// A folder in a stable spelling for comparisons (absolute, normalised, symlinks resolved
// where the path exists).
std::string StablePath(const std::filesystem::path& dir);

// `bytes` random bytes as lower-case hex, for ids that tell devices and sessions apart.
std::string RandomHex(int bytes);

} // namespace storage
