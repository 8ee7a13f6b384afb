#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_SWEEP_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_SWEEP_H_

#include <string>

// Removes from the homework folder `root` what downloads and unpacks that
// no longer run left behind (a process killed in the middle, a crash): the
// temporary files of archive downloads ("<id>.zip<digits>.downloading") and
// the private folders of unpacks (with all they hold), each only when its
// lock can be taken, so nothing a download or unpack of any process still
// works on. Nothing else is touched and no link is followed: a link bearing
// one of these names stays, and so does what a link in a removed folder
// points to.
void SweepHomeworkLeftovers(const std::string& root);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_SWEEP_H_
