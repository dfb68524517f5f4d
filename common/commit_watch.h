// When a typed value counts: a field's edit is planned once the user is done with it (Return, focus
// leaving the field, or a pause after the last key), never half-typed. Text the program sets counts at once.
#pragma once

#include <functional>

class QLineEdit;

namespace kalvo {

// Long enough for a typist's pause between digits, short enough to feel immediate once they stop.
inline constexpr int kCommitPauseMs = 600;

// Calls `commit` each time `edit`'s text is committed: typed text once, set text at once.
void watchCommits(QLineEdit* edit, std::function<void()> commit);

} // namespace kalvo
