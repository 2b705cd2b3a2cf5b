// What a change that did not end left behind, settled once at start, before the page is served:
// the program's layer calls recover_at_start and nothing else.
#pragma once

namespace tarnwick {

class StateStore;

// Under the state's locks, in this order:
// 1. the records that the previous version of the program left (a journal of placements, the
//    record of a switch, a loader install's folder), each settled once by its own rule;
// 2. the journal of a change of this version, finished when it committed, else taken back;
// 3. the temporary entries of processes that no longer run.
// A damaged record is set aside unobeyed; a record that cannot be settled now stays for the
// next change or the next start. What it has to say goes to the standard error.
void recover_at_start(StateStore& store);

}  // namespace tarnwick
