#pragma once
// Rewriting the start of an existing file (a new tag before the same audio)
// without ever leaving it half written: the new content goes to a temporary
// file in the same folder, which then replaces the original by a rename, or, for
// a file with several hard links, or an owner or extended attributes the
// temporary file cannot take, is copied back through the original's own inode. A symbolic link is followed
// and its target rewritten; mode and owner are kept; a file the user may not
// write is refused.
//
// Each rewrite is registered in the journal folder while it runs, so that the
// next start finds what a killed rewrite left behind (RecoverRewrites).
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Temporary files are named "." + the song's name + TempMarker + a random part +
// ".tmp" (being written) or ".ready" (complete, being copied back).
constexpr const char* TempMarker = ".quelora-rewrite-";

// Native folder of the journal ("" = no journal: leftovers of a killed rewrite
// are then not found again). Created on first use.
void SetRewriteJournalFolder(const std::string& nativeFolder);
std::string RewriteJournalFolder();

// Makes the file `path` (program or native path) hold `head` followed by its own
// bytes from offset `tailFrom` to its end. False, with a reason in `error`, when
// the file is missing, not a regular file, read-only or not writable by this
// user, or any step fails; the file is then as it was.
bool ReplaceFileStart(const std::string& path, std::string_view head, int64_t tailFrom, std::string& error);

// Deals with what killed rewrites left, as registered in the journal folder:
// temporary files are removed, complete copies-back are finished. Returns the
// number of rewrites found.
int RecoverRewrites();

} // namespace plat
