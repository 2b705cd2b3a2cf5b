// The journal of a change of the disk: one file in the program folder, written whole and flushed
// before the first entry moves, that names every move of the change and the file whose absence
// says that the change committed. Whatever stops a change (a failure, a kill), the journal lets
// the next change or the next start finish it or take it back. Read back, it is untrusted: it is
// obeyed only when every path in it is one that a change of the program makes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnwick {

// One entry's move. With `staged`, the entry there takes `target`'s place; without it, `target`
// is taken away. What stood at `target` waits at `aside` until the change has committed: then it
// is removed, or renamed to `keep_as` when that is given; else it comes back.
struct Move {
  std::optional<std::filesystem::path> staged;
  std::filesystem::path target;
  std::filesystem::path aside;
  bool had_earlier = false;  // whether `target` held an entry when the moves began
  std::optional<std::filesystem::path> keep_as;
};

struct Journal {
  // Exists until the change commits: the new state's temporary file, renamed over "state.json"
  // at the commit, or for a change of no state an empty file removed at the commit.
  std::filesystem::path commit_file;
  // The SHA-256 of the new "state.json", when the change writes one.
  std::optional<std::string> state_sha256;
  std::vector<Move> moves;
  // Folders that the change makes for its targets (parents first): taken back when empty.
  std::vector<std::filesystem::path> made_folders;
  // Folders of the program's own that the change works in: removed when it ends either way.
  std::vector<std::filesystem::path> own_folders;
};

// Where a change of the program may act: the program folder and the game folder.
struct ChangePlaces {
  std::filesystem::path app_dir;
  std::optional<std::filesystem::path> game;
};

std::expected<std::string, std::string> journal_text(const Journal& journal);

// Why `journal` is not one that a change of this program writes for `places` (a path in it that
// no change makes), or none.
std::optional<std::string> check_journal(const Journal& journal, const ChangePlaces& places);

// The journal in `text`, or why it is not one that this program wrote for `places`.
std::expected<Journal, std::string> parse_journal(std::string_view text,
                                                  const ChangePlaces& places);

// Whether the change that `journal` describes committed, judged by its commit file and by the
// stored state; an error when that cannot be told.
std::expected<bool, std::error_code> journal_committed(const Journal& journal,
                                                       const std::filesystem::path& app_dir);

// Ends the moves of `journal`: finished when `committed`, else taken back from wherever they
// stopped, last move first; then the change's own folders go. Gives the first failure: the
// journal is then kept, and the next settle of it goes on from there.
std::error_code settle_moves(const Journal& journal, bool committed);

}  // namespace tarnwick
