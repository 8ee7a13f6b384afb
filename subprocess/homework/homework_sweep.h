#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_SWEEP_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_SWEEP_H_

#include <string>

// A download's temporary file and an unpack's staging folder are owned by
// whoever holds the exclusive flock on them (FileLock::LockOpenFile). Every
// web process runs homework jobs in the same folder, and a process that dies
// leaves its entries behind: a lock, unlike a list of running jobs, holds
// across processes and goes with its holder, so a sweep removes exactly what
// it can lock.
//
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
